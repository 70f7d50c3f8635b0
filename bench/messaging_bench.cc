// Benchmarks of interface entries, each beside a baseline of plain file work: WriteEntry
// of a 200-byte text against opening, appending and closing the same bytes (and against
// the same with the lock and the look at the name that an append of ours needs); and draining
// 1,000 and 10,000 queued 200-byte entries with ReceiveMessage against reading the whole
// file once (a drain costs the same per entry at any depth).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/io.h"

namespace olm {
namespace {

constexpr char kInbox[] = "C:\\Bench\\Trawlix.POF";

class FixedLocalId : public LocalIdSource {
 public:
  std::string GetLocalID() override { return "10.0.0.1"; }
};

// 200 bytes of message text: the source header and a request.
std::string MessageText(int i) {
  std::string text =
      "SET SOURCE = 10.0.0.2\r\nSTANDARD, Shop, Prices, article " + std::to_string(i);
  text.resize(200, 'x');
  return text;
}

struct InboxBench {
  bench::TempFamily family;
  PosixEnv env{family.Settings()};
  Data data{env};
  FixedLocalId local_id;
  File file{env, data, local_id};
  IO io{env, data, file, local_id};
  std::string host_path;

  InboxBench() {
    bench::CheckOk(env.CreateFolder("C:\\Bench"));
    data.Set("C:\\FileLoc", "Trawlix interface", kInbox);
    file.InitInterfaceFiles();
    bench::CheckOk(env.AppendFile(kInbox, ""));
    host_path = env.HostPath(kInbox);
  }
  // depth entries as WriteEntry lays them out.
  std::string Queue(int depth) {
    std::string contents;
    for (int i = 0; i < depth; ++i) {
      contents +=
          "--- Entry by TLP Default on 12-13-2026 04:30:00.25\r\n" + MessageText(i) + "\r\n";
    }
    return contents;
  }
  void Fill(const std::string& contents) {
    env.DeleteFile(kInbox).IgnoreError();
    bench::CheckOk(env.AppendFile(kInbox, contents));
  }
};

// ---- One entry appended

void BM_MessagingWriteEntry(benchmark::State& state) {
  InboxBench b;
  const std::string text = MessageText(1);
  for (auto _ : state) bench::CheckOk(b.file.WriteEntry(kInbox, text));
}
BENCHMARK(BM_MessagingWriteEntry);

void BM_MessagingWriteEntryBaselineAppend(benchmark::State& state) {
  InboxBench b;
  const std::string entry =
      "--- Entry by TLP Default on 12-13-2026 04:30:00.25\r\n" + MessageText(1) + "\r\n";
  for (auto _ : state) {
    int fd = ::open(b.host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(::write(fd, entry.data(), entry.size()));
    ::close(fd);
  }
}
BENCHMARK(BM_MessagingWriteEntryBaselineAppend);

// The least an append under our lock needs: the lock, and a look at whether the file
// locked is still the one under its name (a take replaces it); no header, no journal.
void BM_MessagingWriteEntryBaselineLockedAppend(benchmark::State& state) {
  InboxBench b;
  const std::string entry =
      "--- Entry by TLP Default on 12-13-2026 04:30:00.25\r\n" + MessageText(1) + "\r\n";
  for (auto _ : state) {
    int fd = ::open(b.host_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat held, now;
    benchmark::DoNotOptimize(::flock(fd, LOCK_EX | LOCK_NB));
    benchmark::DoNotOptimize(::fstat(fd, &held));
    benchmark::DoNotOptimize(::stat(b.host_path.c_str(), &now));
    benchmark::DoNotOptimize(::write(fd, entry.data(), entry.size()));
    ::close(fd);
  }
}
BENCHMARK(BM_MessagingWriteEntryBaselineLockedAppend);

// ---- Queued entries drained (1,000 and 10,000): ReceiveMessage until the queue is empty,
// against reading the whole file once

void BM_MessagingDrain(benchmark::State& state) {
  InboxBench b;
  const int depth = static_cast<int>(state.range(0));
  const std::string queue = b.Queue(depth);
  for (auto _ : state) {
    state.PauseTiming();
    b.Fill(queue);
    state.ResumeTiming();
    for (int i = 0; i < depth; ++i) benchmark::DoNotOptimize(b.io.ReceiveMessage("Trawlix", 0));
  }
  if (!b.io.ReceiveMessage("Trawlix", 0).empty()) state.SkipWithError("queue not drained");
}
BENCHMARK(BM_MessagingDrain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MessagingDrainBaselineReadOnce(benchmark::State& state) {
  InboxBench b;
  const std::string queue = b.Queue(static_cast<int>(state.range(0)));
  std::string contents;
  for (auto _ : state) {
    state.PauseTiming();
    b.Fill(queue);
    state.ResumeTiming();
    int in = ::open(b.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    contents.resize(queue.size());
    benchmark::DoNotOptimize(::read(in, contents.data(), contents.size()));
    ::close(in);
  }
}
BENCHMARK(BM_MessagingDrainBaselineReadOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace olm
