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
#include "support/expect_ok.h"
#include "support/fault_env.h"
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
      FaultEnv env(clock);
      Arrange(clock, before);
      Data data(env);
      data.InitDatabankAccess();
      const int calls_before = env.calls_of(FaultEnv::kWrites);
      road.write(data, size);
      write_calls = env.calls_of(FaultEnv::kWrites) - calls_before;
      after = ReadAsReader(clock);
    }
    ASSERT_NE(after, before);
    ASSERT_GT(write_calls, 0);
    for (int n = 1; n <= write_calls; ++n) {
      SCOPED_TRACE("write call " + std::to_string(n) + " of " + std::to_string(write_calls));
      TestFamily family;
      FakeClockEnv clock(family.Settings());
      FaultEnv env(clock);
      Arrange(clock, before);
      Data data(env);
      data.InitDatabankAccess();
      // Each write call fails once, after half its bytes, like a disk that fills up.
      env.FailNthOf(FaultEnv::kWrites, n, ENOSPC, FaultEnv::Part::kHalf);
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
