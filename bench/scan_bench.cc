// The keyword scan over a 200 MB databank of 5 million short lines that does not hold the
// keyword, beside reading the same file in the same pieces without looking at it, and
// beside ripgrep (rg -F -i, when it is installed) searching the same file for the same
// keyword. The file is made once in a temporary family at the start and stays in the page
// cache, so all measure work on bytes in memory, not the disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "service/keyword_scan.h"

namespace olm {
namespace {

constexpr char kDatabank[] = "C:\\Bench\\Big";
constexpr int kLines = 5'000'000;

struct BigDatabank {
  BigDatabank() : env(family.Settings()) {
    bench::CheckOk(env.CreateFolder("C:\\Bench"));
    std::ofstream out(env.HostPath(kDatabank), std::ios::binary);
    std::string line;
    for (int i = 0; i < kLines; ++i) {
      // About 40 bytes: a key, a price, a shelf and a note; some lines hold commas.
      line = "Article no. " + std::to_string(i) + "=price " + std::to_string(100 + i % 900);
      line += i % 3 == 0 ? ", shelf " + std::to_string(i % 37) + "\r\n" : " in stock\r\n";
      out << line;
    }
    out.close();
    bytes = env.Stat(kDatabank)->length;
  }
  bench::TempFamily family;
  PosixEnv env;
  int64_t bytes = 0;
};

BigDatabank& Big() {
  static BigDatabank big;
  return big;
}

// Baseline: the same pieces read into the same kind of buffer, nothing looked at.
void BM_ReadFile(benchmark::State& state) {
  BigDatabank& big = Big();
  const size_t piece = KeywordScanOptions{}.piece_size;
  auto buf = std::make_unique<char[]>(piece);
  for (auto _ : state) {
    FileScanInput input(big.env.OpenRandomAccess(kDatabank));
    size_t total = 0, got;
    while ((got = input.Read(buf.get(), piece)) > 0) total += got;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * big.bytes);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanNoMatch(benchmark::State& state, const char* keyword) {
  BigDatabank& big = Big();
  for (auto _ : state) {
    FileScanInput input(big.env.OpenRandomAccess(kDatabank));
    int n = ScanForKeyword(input, big.env.code_page(), keyword, [](std::string_view) {});
    if (n != 0) state.SkipWithError("the keyword was found");
  }
  state.SetBytesProcessed(state.iterations() * big.bytes);
}
BENCHMARK_CAPTURE(BM_ScanNoMatch, word, "zucchini")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScanNoMatch, common_letters, "stock price 7x")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ripgrep on the same file, as a process (its start costs about a millisecond). Wall
// time is what compares: rg may use more than one thread.
void BM_Ripgrep(benchmark::State& state, const char* keyword) {
  BigDatabank& big = Big();
  if (std::system("command -v rg >/dev/null 2>&1") != 0) {
    state.SkipWithError("rg is not installed");
    return;
  }
  const std::string command = std::string("rg -F -i -c -- '") + keyword + "' '" +
                              big.env.HostPath(kDatabank) + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) == -1) state.SkipWithError("rg did not run");
  }
  state.SetBytesProcessed(state.iterations() * big.bytes);
}
BENCHMARK_CAPTURE(BM_Ripgrep, word, "zucchini")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ripgrep, common_letters, "stock price 7x")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace olm
