// Benchmarks of the serial lists and line access, each beside its baseline: a run of
// appends to one list against plain Sets of new keys (the count is cached, so appending
// should cost little more than the write), and counting a databank's lines through the
// store against a plain buffered loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "databank/data.h"

namespace olm {
namespace {

constexpr char kList[] = "C:\\Bench\\list";
constexpr int kAppends = 1000;
constexpr int kLines = 10000;

// Repeated runs, reporting the fastest beside the median: on a busy machine the fastest
// run is the one least disturbed by others, so pairs are compared on it.
double Fastest(const std::vector<double>& runs) {
  return *std::min_element(runs.begin(), runs.end());
}
void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest);
}

// A fresh, empty databank folder for each round.
void ResetList(PosixEnv& env, Data& data) {
  bench::CheckOk(env.CreateFolder("C:\\Bench"));
  env.DeleteFile(kList).IgnoreError();
  data.ClearAllCaches();
}

void BM_AppendSerial(benchmark::State& state) {
  bench::TempFamily family;
  PosixEnv env(family.Settings());
  Data data(env);
  data.InitDatabankAccess();
  for (auto _ : state) {
    state.PauseTiming();
    ResetList(env, data);
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) data.AppendSerial(kList, "Result", "value of the result");
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_AppendSerial)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Baseline: the same keys and values written by Set, with the numbers known beforehand.
void BM_SetNewKeys(benchmark::State& state) {
  bench::TempFamily family;
  PosixEnv env(family.Settings());
  Data data(env);
  data.InitDatabankAccess();
  std::string keys[kAppends];
  for (int i = 0; i < kAppends; ++i) keys[i] = "Result" + std::to_string(i + 1);
  for (auto _ : state) {
    state.PauseTiming();
    ResetList(env, data);
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) data.Set(kList, keys[i], "value of the result");
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_SetNewKeys)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// A databank of kLines entry lines.
void WriteLines(PosixEnv& env) {
  std::string contents;
  for (int i = 0; i < kLines; ++i) {
    contents.append("Key").append(std::to_string(i)).append("=a value of middling length\r\n");
  }
  bench::CheckOk(env.CreateFolder("C:\\Bench"));
  env.DeleteFile(kList).IgnoreError();
  bench::CheckOk(env.AppendFile(kList, contents));
}

void BM_NumberOfLines(benchmark::State& state) {
  bench::TempFamily family;
  PosixEnv env(family.Settings());
  Data data(env);
  data.InitDatabankAccess();
  WriteLines(env);
  data.set_cache_switch(true);  // every call reads the file
  for (auto _ : state) {
    int32_t count = data.NumberOfLines(kList);
    if (count != kLines) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_NumberOfLines)->Unit(benchmark::kMicrosecond)->Apply(Repeated);

// Baseline: the lines counted with std::ifstream and std::getline.
void BM_CountLinesGetline(benchmark::State& state) {
  bench::TempFamily family;
  PosixEnv env(family.Settings());
  WriteLines(env);
  const std::string host = env.HostPath(kList);
  std::string line;
  for (auto _ : state) {
    std::ifstream in(host, std::ios::binary);
    int32_t count = 0;
    while (std::getline(in, line)) ++count;
    if (count != kLines) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_CountLinesGetline)->Unit(benchmark::kMicrosecond)->Apply(Repeated);

}  // namespace
}  // namespace olm
