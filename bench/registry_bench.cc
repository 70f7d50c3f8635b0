// Benchmarks of the registry's hot reads, each beside one stat() of the STATUS databank
// in the same run: IsRunning answered from the store's caches, and GetPulse, the
// registry work of an idle polling pass.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "bench_support.h"
#include "databank/data.h"
#include "family/module_seams.h"
#include "registry/registry.h"

namespace olm {
namespace {

class NoLog : public LogWriter {
 public:
  void WriteLog(std::string_view, std::string_view) override {}
};

// A family whose STATUS databank holds a few dozen registered applications, the local
// ID and the pulse; the registry located and the caches warm, outside the timings.
struct StatusBench {
  bench::TempFamily family;
  PosixEnv env{family.Settings()};
  Data data{env};
  NoLog log;
  Registry registry{env, data, log};
  std::string host_path;

  StatusBench() {
    registry.LocateStatusDatabank();
    const std::string& path = registry.status_path();
    for (int i = 0; i < 30; ++i) {
      const std::string app = "App" + std::to_string(i);
      data.Set(path, app + " running", i % 2 ? "Yes" : "No");
      data.Set(path, app + " path", "C:\\OLM\\" + app + "\\" + app + ".EXE");
    }
    registry.RegisterApplication("Trawlix");
    data.Set(path, "Local ID", "10.0.0.7");
    data.Set(path, "Pulse", "750");
    host_path = env.HostPath(path);
    registry.IsRunning("Trawlix");
    registry.GetPulse();
  }
};

void BM_RegistryIsRunningCached(benchmark::State& state) {
  StatusBench b;
  for (auto _ : state) benchmark::DoNotOptimize(b.registry.IsRunning("Trawlix"));
}
BENCHMARK(BM_RegistryIsRunningCached);

void BM_RegistryGetPulse(benchmark::State& state) {
  StatusBench b;
  for (auto _ : state) benchmark::DoNotOptimize(b.registry.GetPulse());
}
BENCHMARK(BM_RegistryGetPulse);

void BM_RegistryBaselineStat(benchmark::State& state) {
  StatusBench b;
  struct stat st;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::stat(b.host_path.c_str(), &st));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RegistryBaselineStat);

}  // namespace
}  // namespace olm
