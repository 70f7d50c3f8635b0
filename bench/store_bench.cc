// Benchmarks of the store's Query and Set, each beside a baseline of plain file work:
// a cached Query against one stat() of the file; a Query that reads a 10,000-line
// databank against a buffered getline loop over it; and Set in place, appending and
// rewriting on that databank against copying the file (over the copy, by rename, with
// and without a sync before the rename, and through user space). The rewrite syncs its
// new file before the rename; a second rewrite case without the sync shows its cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_support.h"
#include "databank/data.h"
#include "platform/env_wrapper.h"

namespace olm {
namespace {

constexpr char kDatabank[] = "C:\\Bench\\Prices";
constexpr int kLines = 10000;
constexpr int kAppendsPerFile = 1000;  // appends before the databank is put back

std::string ArticleKey(int i) {
  return "Article " + std::to_string(i);
}
const std::string kLastKey = ArticleKey(kLines - 1);

// Lines of about 50 bytes, like a large price list.
std::string PriceList() {
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    text += ArticleKey(i) + "=price " + std::to_string(100 + i % 900) + ", shelf " +
            std::to_string(i % 37) + ", in stock\r\n";
  }
  return text;
}

// Skips the sync, to show what it costs.
class NoSyncEnv : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  Status SyncFile(std::string_view) override { return Status::OK(); }
};

// A family with the price list, its store started outside the timings.
struct PriceListBench {
  bench::TempFamily family;
  PosixEnv env{family.Settings()};
  Data data{env};
  std::string host_path;

  PriceListBench() {
    data.InitDatabankAccess();
    bench::CheckOk(env.CreateFolder("C:\\Bench"));
    PutBack();
    host_path = env.HostPath(kDatabank);
  }
  void PutBack() {
    env.DeleteFile(kDatabank).IgnoreError();
    bench::CheckOk(env.AppendFile(kDatabank, PriceList()));
  }
};

// ---- A Query that the caches answer, against one stat() of the same file

void BM_StoreQueryCached(benchmark::State& state) {
  PriceListBench b;
  b.data.Query(kDatabank, kLastKey);
  for (auto _ : state) benchmark::DoNotOptimize(b.data.Query(kDatabank, kLastKey));
}
BENCHMARK(BM_StoreQueryCached);

void BM_StoreQueryCachedBaselineStat(benchmark::State& state) {
  PriceListBench b;
  struct stat st;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::stat(b.host_path.c_str(), &st));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StoreQueryCachedBaselineStat);

// ---- A Query of the last line that reads the file, against a getline loop

void BM_StoreQueryUncached(benchmark::State& state) {
  PriceListBench b;
  b.data.set_cache_switch(true);
  for (auto _ : state) benchmark::DoNotOptimize(b.data.Query(kDatabank, kLastKey));
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreQueryUncached)->Unit(benchmark::kMicrosecond);

void BM_StoreQueryUncachedBaselineGetline(benchmark::State& state) {
  PriceListBench b;
  for (auto _ : state) {
    std::ifstream in(b.host_path, std::ios::binary);
    std::string line, value;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos && line.compare(0, eq, kLastKey) == 0) {
        value = line.substr(eq + 1, line.size() - eq - 2);  // without the CR
        break;
      }
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreQueryUncachedBaselineGetline)->Unit(benchmark::kMicrosecond);

// ---- A Query that reads a small databank in a folder of many, against the same read
// alone: what the look-ups beside the read (a dead writer's journal) cost where a folder
// is crowded. Args: the databanks in the folder.

struct CrowdedFolderBench {
  bench::TempFamily family;
  PosixEnv env{family.Settings()};
  Data data{env};
  std::string host_path;

  explicit CrowdedFolderBench(int databanks) {
    data.InitDatabankAccess();
    bench::CheckOk(env.CreateFolder("C:\\Crowd"));
    for (int i = 1; i < databanks; ++i) {
      bench::CheckOk(env.AppendFile("C:\\Crowd\\Other " + std::to_string(i), "k=v\r\n"));
    }
    bench::CheckOk(env.AppendFile("C:\\Crowd\\Prices", "Apple=1.20\r\nPear=0.90\r\n"));
    host_path = env.HostPath("C:\\Crowd\\Prices");
    data.set_cache_switch(true);
  }
};

void BM_StoreQueryUncachedCrowdedFolder(benchmark::State& state) {
  CrowdedFolderBench b(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(b.data.Query("C:\\Crowd\\Prices", "Pear"));
}
BENCHMARK(BM_StoreQueryUncachedCrowdedFolder)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_StoreQueryUncachedCrowdedFolderBaselineRead(benchmark::State& state) {
  CrowdedFolderBench b(static_cast<int>(state.range(0)));
  std::string contents;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.env.ReadFile("C:\\Crowd\\Prices", &contents));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StoreQueryUncachedCrowdedFolderBaselineRead)
    ->Arg(1)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// ---- Set on the 10,000-line databank, against copying it

// Two values of equal length, alternated: every call writes a few bytes in place.
void BM_StoreSetInPlace(benchmark::State& state) {
  PriceListBench b;
  const std::string values[2] = {"price 111, shelf 1, in stock", "price 222, shelf 2, in stock"};
  int64_t n = 0;
  for (auto _ : state) b.data.Set(kDatabank, kLastKey, values[n++ % 2]);
}
BENCHMARK(BM_StoreSetInPlace)->Unit(benchmark::kMicrosecond);

// A new key every call; the databank is put back now and then, outside the timing.
void BM_StoreSetAppend(benchmark::State& state) {
  PriceListBench b;
  int64_t n = 0;
  for (auto _ : state) {
    if (n % kAppendsPerFile == kAppendsPerFile - 1) {
      state.PauseTiming();
      b.PutBack();
      state.ResumeTiming();
    }
    b.data.Set(kDatabank, "New article " + std::to_string(n++), "price 5, shelf 5, in stock");
  }
}
BENCHMARK(BM_StoreSetAppend)->Unit(benchmark::kMicrosecond);

// A value is measured against its room as passed but written trimmed, so a value with
// trailing blanks never fits the room it leaves: every call rewrites the whole file,
// and the file keeps its size.
void BM_StoreSetRewrite(benchmark::State& state) {
  PriceListBench b;
  const std::string padding(40, ' ');
  const std::string values[2] = {"price 1" + padding, "price 2" + padding};
  int64_t n = 0;
  for (auto _ : state) b.data.Set(kDatabank, kLastKey, values[n++ % 2]);
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreSetRewrite)->Unit(benchmark::kMicrosecond);

void BM_StoreSetRewriteWithoutSync(benchmark::State& state) {
  PriceListBench b;
  NoSyncEnv env(b.env);
  Data data(env);
  data.InitDatabankAccess();
  const std::string padding(40, ' ');
  const std::string values[2] = {"price 1" + padding, "price 2" + padding};
  int64_t n = 0;
  for (auto _ : state) data.Set(kDatabank, kLastKey, values[n++ % 2]);
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreSetRewriteWithoutSync)->Unit(benchmark::kMicrosecond);

void BM_StoreSetBaselineCopyFile(benchmark::State& state) {
  PriceListBench b;
  const std::string copy = b.host_path + ".copy";
  for (auto _ : state) {
    std::filesystem::copy_file(b.host_path, copy,
                               std::filesystem::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreSetBaselineCopyFile)->Unit(benchmark::kMicrosecond);

// The copy made the way a rewrite replaces a databank: into a new file, renamed over the
// old copy (so the file system does the same flushing as for the rewrite).
void BM_StoreSetBaselineCopyAndRename(benchmark::State& state) {
  PriceListBench b;
  const std::string copy = b.host_path + ".copy", temp = b.host_path + ".copy.tmp";
  for (auto _ : state) {
    std::filesystem::copy_file(b.host_path, temp);
    std::filesystem::rename(temp, copy);
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreSetBaselineCopyAndRename)->Unit(benchmark::kMicrosecond);

// The same with the new file synced before the rename, as the rewrite does.
void BM_StoreSetBaselineCopySyncAndRename(benchmark::State& state) {
  PriceListBench b;
  const std::string copy = b.host_path + ".copy", temp = b.host_path + ".copy.tmp";
  for (auto _ : state) {
    std::filesystem::copy_file(b.host_path, temp);
    int fd = ::open(temp.c_str(), O_RDONLY);
    ::fdatasync(fd);
    ::close(fd);
    std::filesystem::rename(temp, copy);
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreSetBaselineCopySyncAndRename)->Unit(benchmark::kMicrosecond);

// The copy through user space: read the whole file, write it to a new one.
void BM_StoreSetBaselineReadWrite(benchmark::State& state) {
  PriceListBench b;
  const std::string copy = b.host_path + ".copy";
  for (auto _ : state) {
    std::ifstream in(b.host_path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(b.host_path));
}
BENCHMARK(BM_StoreSetBaselineReadWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace olm
