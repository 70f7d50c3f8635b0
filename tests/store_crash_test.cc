// A writer killed at random moments: after each SIGKILL the databank is whole, exactly as
// before or after one complete write, and what the dead writer leaves behind (its swap
// file, a half-built replacement beside the databank) never costs a line: the 7-second
// time-out removes the swap file and the next write finds everything in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "databank/data.h"
#include "platform/posix_env.h"
#include "support/expect_ok.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kDatabank[] = "C:\\Shop\\Prices";
constexpr char kReference[] = "C:\\Reference\\Prices";
constexpr int kRounds = 40;
constexpr int kLines = 200;
constexpr int kChangingKeys = 80;  // a quarter of the lines to start with, the rest appended
constexpr int kScriptLength = 400;
constexpr char kTitleLine[] = "Price list of the shop";
constexpr unsigned kChildTimeLimitSeconds = 120;

std::string PermanentKey(int j) {
  return "Permanent " + std::to_string(j);
}
std::string PermanentValue(int j) {
  return "fixed value " + std::to_string(j);
}
std::string ChangingKey(int k) {
  return "c" + std::to_string(k);
}
std::string InitialValue(int k) {
  return "initial " + std::to_string(k);
}

// The title line, then 200 entries: every fourth one a key that the writer changes, the
// others permanent.
std::string InitialContents() {
  std::string text = std::string(kTitleLine) + "\r\n";
  for (int i = 0; i < kLines; ++i) {
    text += i % 4 == 3 ? ChangingKey(i / 4) + "=" + InitialValue(i / 4)
                       : PermanentKey(i) + "=" + PermanentValue(i);
    text += "\r\n";
  }
  return text;
}
bool IsPermanentLine(int i) {
  return i % 4 != 3;
}

struct Write {
  std::string key;
  std::string value;  // empty: the key is removed
};

// Mostly rewrites (values that do not fit, removals), with appends of missing keys and
// some writes in place. Values are unique, so none is skipped as already recorded.
std::vector<Write> CrashScript(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> held(kChangingKeys);
  for (int k = 0; k < kLines / 4; ++k) held[k] = InitialValue(k);
  std::vector<Write> script;
  for (int step = 0; step < kScriptLength; ++step) {
    const int k = static_cast<int>(rng() % kChangingKeys);
    std::string& now = held[k];
    size_t length = 0;  // 0: removed
    if (now.empty()) {
      length = 10 + rng() % 10;  // appended
    } else {
      switch (rng() % 4) {
        case 0:
          length = now.size();  // in place
          break;
        case 1:
          break;
        default:  // longer than its room: rewritten (in place once values grow long)
          length = now.size() >= 70 ? now.size() : now.size() + 1 + rng() % 10;
      }
    }
    std::string value;
    if (length > 0) {
      value = "s" + std::to_string(seed) + "." + std::to_string(step) + ".";
      value.resize(std::max(length, value.size()), 'y');
    }
    script.push_back({ChangingKey(k), value});
    now = value;
  }
  return script;
}

// The databank as it stands after the first n writes of the script, made by the store
// itself on a databank of its own, with no crash.
class ReferenceRun {
 public:
  explicit ReferenceRun(const TestFamily& family) : env_(family.Settings()), data_(env_) {}

  // The contents after `after` writes and after `after` + 1 (the second empty when the
  // script has no further write).
  std::pair<std::string, std::string> StatesAround(const std::vector<Write>& script, size_t after) {
    env_.DeleteFile(kReference).IgnoreError();
    EXPECT_OK(env_.CreateFolder("C:\\Reference"));
    EXPECT_OK(env_.AppendFile(kReference, InitialContents()));
    std::pair<std::string, std::string> states;
    for (size_t i = 0; i <= after && i < script.size(); ++i) {
      if (i == after) env_.ReadFile(kReference, &states.first).IgnoreError();
      data_.Set(kReference, script[i].key, script[i].value);
    }
    if (after < script.size()) {
      env_.ReadFile(kReference, &states.second).IgnoreError();
    } else {
      env_.ReadFile(kReference, &states.first).IgnoreError();
    }
    return states;
  }

 private:
  PosixEnv env_;
  Data data_;
};

// Empty when every line is the title line or an entry the script can write, each key at
// most once, and every permanent entry is there; otherwise what is wrong.
std::string CheckLines(const std::string& contents, const std::vector<Write>& script) {
  std::map<std::string, std::set<std::string>> possible;
  for (int i = 0; i < kLines; ++i) {
    if (IsPermanentLine(i)) possible[PermanentKey(i)].insert(PermanentValue(i));
  }
  for (int k = 0; k < kLines / 4; ++k) possible[ChangingKey(k)].insert(InitialValue(k));
  for (const Write& write : script) possible[write.key].insert(write.value);

  if (contents.size() < 2 || contents.compare(contents.size() - 2, 2, "\r\n") != 0) {
    return "the file does not end with CR LF";
  }
  std::set<std::string> keys;
  int titles = 0;
  for (size_t pos = 0; pos < contents.size();) {
    const size_t end = contents.find("\r\n", pos);
    const std::string line = contents.substr(pos, end - pos);
    pos = end + 2;
    if (line == kTitleLine) {
      ++titles;
      continue;
    }
    const size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    auto known = possible.find(key);
    if (eq == std::string::npos || known == possible.end() ||
        known->second.count(line.substr(eq + 1)) == 0) {
      return "unknown line: " + line;
    }
    if (!keys.insert(key).second) return "key twice: " + key;
  }
  if (titles != 1) return "title line count " + std::to_string(titles);
  for (int i = 0; i < kLines; ++i) {
    if (IsPermanentLine(i) && keys.count(PermanentKey(i)) == 0) return "lost " + PermanentKey(i);
  }
  return {};
}

// A fake clock on which every wait lasts at least a second, so waiting out a stale swap
// file takes a few looks instead of a thousand.
class SecondStepClockEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  void Sleep(double seconds) override { FakeClockEnv::Sleep(std::max(seconds, 1.0)); }
};

std::vector<std::string> HostFolderNames(Env& env, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(env.HostPath(folder))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Starts a writer that says when it is ready, then makes the script's writes one by one
// and reports each completed write with one byte on the pipe.
pid_t StartWriter(const TestFamily& family, const std::vector<Write>& script, int pipe_fds[2]) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::alarm(kChildTimeLimitSeconds);
  ::close(pipe_fds[0]);
  PosixEnv env(family.Settings());
  Data data(env);
  data.InitDatabankAccess();
  const char ready = 'R', done = '.';
  if (::write(pipe_fds[1], &ready, 1) != 1) ::_exit(2);
  for (const Write& write : script) {
    data.Set(kDatabank, write.key, write.value);
    if (::write(pipe_fds[1], &done, 1) != 1) ::_exit(2);
  }
  ::_exit(0);
}

TEST(StoreCrashTest, KilledWritersLeaveWholeDatabanksAndNothingToLose) {
  TestFamily family;
  PosixEnv env(family.Settings());
  ASSERT_TRUE(env.CreateFolder("C:\\Temp"));
  ASSERT_TRUE(env.CreateFolder("C:\\Shop"));
  ASSERT_TRUE(env.AppendFile("C:\\FileLoc", "Temporary path=C:\\Temp\r\n"));
  const std::string swap_name = "KWB.Shop.Prices.TMP";
  ReferenceRun reference(family);
  std::mt19937 rng(20040714);
  int stale_swaps = 0, linked_swaps = 0, leftover_replacements = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    env.DeleteFile(kDatabank).IgnoreError();
    ASSERT_TRUE(env.AppendFile(kDatabank, InitialContents()));
    const std::vector<Write> script = CrashScript(static_cast<unsigned>(round + 1));

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = StartWriter(family, script, pipe_fds);
    ::close(pipe_fds[1]);
    // Kill it some writes into its script (however fast this machine runs them), a few
    // microseconds to a few milliseconds later.
    char byte = 0;
    ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);  // ready
    size_t completed = 0;
    for (size_t warm_up = rng() % 12; completed < warm_up; ++completed) {
      ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
    }
    std::uniform_real_distribution<double> log_delay(std::log(5.0), std::log(3000.0));
    std::this_thread::sleep_for(
        std::chrono::microseconds(static_cast<int64_t>(std::exp(log_delay(rng)))));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "status " << status;
    for (ssize_t n; (n = ::read(pipe_fds[0], &byte, 1)) == 1;) ++completed;
    ::close(pipe_fds[0]);

    // A reader of ours first rolls back a write that the dead writer left half-done.
    {
      Data reader(env);
      EXPECT_EQ(reader.Query(kDatabank, PermanentKey(0)), PermanentValue(0));
    }
    EXPECT_FALSE(env.FileExists(std::string(kDatabank) + ".~journal"));
    // Whole: the state before the interrupted write or after it.
    std::string contents;
    ASSERT_TRUE(env.ReadFile(kDatabank, &contents));
    ASSERT_EQ(CheckLines(contents, script), "");
    const auto [before, after] = reference.StatesAround(script, completed);
    EXPECT_TRUE(contents == before || contents == after)
        << "after " << completed << " complete writes the databank is neither state";

    // A half-built replacement beside the databank is only litter, under one name.
    bool leftover = false;
    for (const std::string& name : HostFolderNames(env, "C:\\Shop")) {
      if (name == "Prices") continue;
      EXPECT_EQ(name, "Prices.~new");
      leftover = true;
    }
    leftover_replacements += leftover;

    // The next writer removes a stale swap file at once when it is a second name of the
    // databank (only a dead writer of ours leaves that), waits out any other, and loses
    // nothing by either.
    const std::vector<std::string> temp_names = HostFolderNames(env, "C:\\Temp");
    const bool stale_swap =
        std::find(temp_names.begin(), temp_names.end(), swap_name) != temp_names.end();
    const auto swap_info = env.Stat(std::string("C:\\Temp\\") + swap_name);
    const auto databank_info = env.Stat(kDatabank);
    const bool linked = stale_swap && swap_info && databank_info &&
                        swap_info->stamp.inode == databank_info->stamp.inode;
    stale_swaps += stale_swap;
    linked_swaps += linked;
    SecondStepClockEnv next_env(family.Settings());
    Data next(next_env);
    next.Set(kDatabank, "After crash", "round " + std::to_string(round));
    EXPECT_EQ(next_env.slept() > 7.0, stale_swap && !linked);
    std::string recovered;
    ASSERT_TRUE(env.ReadFile(kDatabank, &recovered));
    EXPECT_EQ(recovered, contents + "After crash=round " + std::to_string(round) + "\r\n");
    EXPECT_EQ(HostFolderNames(env, "C:\\Temp"), std::vector<std::string>{});

    // The next rewrite clears the litter.
    next.RemoveEntry(kDatabank, "After crash");
    ASSERT_TRUE(env.ReadFile(kDatabank, &recovered));
    EXPECT_EQ(recovered, contents);
    EXPECT_EQ(HostFolderNames(env, "C:\\Shop"), std::vector<std::string>{"Prices"});
  }
  // What the rounds hit, for whoever reads the test's output.
  std::printf(
      "%d of %d rounds left a stale swap file (%d of them a link of the databank, removed at "
      "once), %d a half-built replacement\n",
      stale_swaps, kRounds, linked_swaps, leftover_replacements);
}

}  // namespace
}  // namespace olm
