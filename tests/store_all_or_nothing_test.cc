// Every write road of the store is all or nothing: whatever fails under a write (each
// write call of the host layer failing once, short) or kills its writer (SIGKILL at a
// random moment), the databank is afterwards, as a reader of ours finds it, exactly the
// state before the write or after it. Values of 1 KB and 1 MB, over append, write in
// place, rewrite, removal and the serial writes.
// The kill test's runs per road and size come from OLM_STRESS_RUNS (scripts/stress sets
// a long run); it prints runs, kills, torn (neither state) and lost (a finished write
// whose result is gone).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "databank/data.h"
#include "platform/env_wrapper.h"
#include "support/expect_ok.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Shop\\Prices";

std::string Value(size_t size, char fill) {
  std::string v(size, fill);
  for (size_t i = 0; i < size; i += 61) v[i] = static_cast<char>('a' + (i / 61) % 26);
  return v;
}

struct Road {
  const char* name;
  std::function<std::string(size_t)> before;  // the databank before, for a value size
  std::function<void(Data&, size_t)> write;
};

const Road kRoads[] = {
    {"Append", [](size_t n) { return "a=1\r\nk=" + Value(n, 'k') + "\r\n"; },
     [](Data& d, size_t n) { d.Set(kDb, "new", Value(n, 'n')); }},
    {"InPlace", [](size_t n) { return "a=1\r\nk=" + Value(n, 'k') + "\r\nz=9\r\n"; },
     [](Data& d, size_t n) { d.Set(kDb, "k", Value(n, 'q')); }},
    {"Rewrite", [](size_t n) { return "a=1\r\nk=" + Value(n, 'k') + "\r\nz=9\r\n"; },
     [](Data& d, size_t n) { d.Set(kDb, "k", Value(n + 1, 'r')); }},
    {"Removal", [](size_t n) { return "a=1\r\nk=" + Value(n, 'k') + "\r\nz=9\r\n"; },
     [](Data& d, size_t) { d.RemoveEntry(kDb, "k"); }},
    {"AppendSerial", [](size_t n) { return "s1=" + Value(n, '1') + "\r\n"; },
     [](Data& d, size_t n) { d.AppendSerial(kDb, "s", Value(n, '2')); }},
    {"SimpleAddSerial", [](size_t n) { return "a=1\r\ns1=" + Value(n, '1') + "\r\n"; },
     [](Data& d, size_t n) { d.SimpleAddSerial(kDb, "s", Value(n, '2'), 2); }},
    {"RemoveAllSerials",
     [](size_t n) { return "s1=" + Value(n, '1') + "\r\na=1\r\ns2=" + Value(n, '2') + "\r\n"; },
     [](Data& d, size_t) { d.RemoveAllSerials(kDb, "s"); }},
};
constexpr size_t kSizes[] = {1024, 1024 * 1024};

// Fails the fail_at-th write call (counted from 1; 0 fails none): appends and new files
// get half their bytes first, like a disk that fills up; writes in place likewise.
class FailingEnv : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  int fail_at = 0;
  int calls = 0;

  bool Hit() { return ++calls == fail_at; }
  static Status Full(std::string_view what, std::string_view path) {
    return PosixError(std::string(what) + " " + std::string(path), ENOSPC);
  }

  Status AppendFile(std::string_view path, std::string_view data) override {
    if (!Hit()) return base().AppendFile(path, data);
    EXPECT_OK(base().AppendFile(path, data.substr(0, data.size() / 2)));
    return Full("append", path);
  }
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    if (!Hit()) return base().WriteNewFile(path, data, access_of);
    EXPECT_OK(base().WriteNewFile(path, data.substr(0, data.size() / 2), access_of));
    return Full("write", path);
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    return Hit() ? Full("rename", from) : base().RenameFile(from, to);
  }
  Status LinkFile(std::string_view existing, std::string_view new_path) override {
    return Hit() ? Full("link", existing) : base().LinkFile(existing, new_path);
  }
  std::unique_ptr<RandomAccessFile> OpenRandomAccess(std::string_view path) override {
    auto file = base().OpenRandomAccess(path);
    if (!file) return file;
    return std::make_unique<File>(std::move(file), *this);
  }

 private:
  class File : public RandomAccessFile {
   public:
    File(std::unique_ptr<RandomAccessFile> file, FailingEnv& env)
        : file_(std::move(file)), env_(env) {}
    Status ReadInto(int64_t offset, size_t n, char* dst, size_t* got) override {
      return file_->ReadInto(offset, n, dst, got);
    }
    Status Write(int64_t offset, std::string_view data) override {
      if (!env_.Hit()) return file_->Write(offset, data);
      EXPECT_OK(file_->Write(offset, data.substr(0, data.size() / 2)));
      return Full("write in place", "");
    }
    Status Truncate(int64_t length) override {
      return env_.Hit() ? Full("truncate", "") : file_->Truncate(length);
    }

   private:
    std::unique_ptr<RandomAccessFile> file_;
    FailingEnv& env_;
  };
};

// A fresh family holding the databank (and a temporary folder for swap files).
void Arrange(Env& env, const std::string& contents) {
  EXPECT_OK(env.CreateFolder("C:\\Temp"));
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  env.DeleteFile("C:\\FileLoc").IgnoreError();
  EXPECT_OK(env.AppendFile("C:\\FileLoc", "Temporary path=C:\\Temp\r\n"));
  env.DeleteFile(kDb).IgnoreError();
  EXPECT_OK(env.AppendFile(kDb, contents));
  // A killed writer's swap file names the databank just replaced: not ours to wait for.
  env.DeleteFile("C:\\Temp\\KWB.Shop.Prices.TMP").IgnoreError();
}

// The databank as a reader of ours finds it: a dead writer's half-done write is rolled
// back first.
std::string ReadAsReader(Env& env) {
  Data reader(env);
  reader.Query(kDb, "a");
  std::string contents;
  env.ReadFile(kDb, &contents).IgnoreError();
  return contents;
}

std::string Describe(const std::string& s) {
  return s.size() < 200 ? s : std::to_string(s.size()) + " bytes";
}

class AllOrNothing : public testing::TestWithParam<Road> {};

TEST_P(AllOrNothing, EachWriteCallFailingOnceLeavesBeforeOrAfter) {
  const Road& road = GetParam();
  for (size_t size : kSizes) {
    SCOPED_TRACE("value of " + std::to_string(size) + " bytes");
    const std::string before = road.before(size);
    std::string after;
    int write_calls = 0;
    {
      TestFamily family;
      FakeClockEnv clock(family.Settings());
      FailingEnv env(clock);
      Arrange(clock, before);
      Data data(env);
      data.InitDatabankAccess();
      env.calls = 0;
      road.write(data, size);
      write_calls = env.calls;
      after = ReadAsReader(clock);
    }
    ASSERT_NE(after, before);
    ASSERT_GT(write_calls, 0);
    for (int n = 1; n <= write_calls; ++n) {
      SCOPED_TRACE("write call " + std::to_string(n) + " of " + std::to_string(write_calls));
      TestFamily family;
      FakeClockEnv clock(family.Settings());
      FailingEnv env(clock);
      Arrange(clock, before);
      Data data(env);
      data.InitDatabankAccess();
      env.calls = 0;
      env.fail_at = n;
      road.write(data, size);
      const std::string found = ReadAsReader(clock);
      EXPECT_TRUE(found == before || found == after) << Describe(found);
      EXPECT_FALSE(clock.FileExists(std::string(kDb) + ".~journal"));
      // And the store goes on: a lost write, made again, lands whole.
      if (found == before) {
        Data again(clock);
        road.write(again, size);
        const std::string retried = ReadAsReader(clock);
        EXPECT_TRUE(retried == after) << Describe(retried);
      }
    }
  }
}

// ---- Kills

struct KillFigures {
  int runs = 0, kills = 0, torn = 0, lost = 0;
};

int RunsPerCase() {
  const char* runs = std::getenv("OLM_STRESS_RUNS");
  return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 4;
}

// Runs the write in a child process; kills it after delay_us unless negative. True when
// the child finished its write.
bool WriteInChild(const TestFamily& family, const Road& road, size_t size, int64_t delay_us) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    PosixEnv env(family.Settings());
    Data data(env);
    road.write(data, size);
    ::_exit(0);
  }
  if (delay_us >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_P(AllOrNothing, KilledWritersLeaveBeforeOrAfter) {
  const Road& road = GetParam();
  KillFigures figures;
  std::mt19937 rng(20040714);
  for (size_t size : kSizes) {
    SCOPED_TRACE("value of " + std::to_string(size) + " bytes");
    TestFamily family;
    PosixEnv env(family.Settings());
    const std::string before = road.before(size);
    // An unhurried run gives the state after and how long a write takes.
    Arrange(env, before);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteInChild(family, road, size, -1));
    const int64_t took_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    const std::string after = ReadAsReader(env);
    ASSERT_NE(after, before);
    std::uniform_int_distribution<int64_t> delay(0, took_us);
    for (int run = 0; run < RunsPerCase(); ++run) {
      Arrange(env, before);
      const bool finished = WriteInChild(family, road, size, delay(rng));
      ++figures.runs;
      figures.kills += !finished;
      const std::string found = ReadAsReader(env);
      if (found != before && found != after) {
        ++figures.torn;
        ADD_FAILURE() << "run " << run << ": torn, " << Describe(found);
      } else if (finished && found != after) {
        ++figures.lost;
        ADD_FAILURE() << "run " << run << ": a finished write is gone";
      }
      EXPECT_FALSE(env.FileExists(std::string(kDb) + ".~journal"));
    }
  }
  std::printf("kill test %s: runs %d kills %d torn %d lost %d\n", road.name, figures.runs,
              figures.kills, figures.torn, figures.lost);
}

INSTANTIATE_TEST_SUITE_P(Roads, AllOrNothing, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace olm
