// Writers of entries killed at random moments (SIGKILL, no chance to clean up), for
// entries of 1 KB and 1 MB: afterwards every entry in the interface file is whole, and
// the entry written next is its own message. Takers (`olm receive`) killed at random
// moments: no message lost or torn, none left behind. OLM_STRESS_RUNS sets the kills per size (a
// short run by default); each size prints "kill test <size>: runs R kills K torn T lost L
// left F" for scripts/stress.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "messaging/entry_format.h"
#include "support/expect_ok.h"
#include "support/messaging_fixture.h"
#include "support/olm_run.h"

namespace olm {
namespace {

constexpr char kInbox[] = "C:\\Apps\\Trawlix.POF";

int Runs(int short_run) {
  const char* value = std::getenv("OLM_STRESS_RUNS");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : short_run;
}

using Process = MessagingProcess;

// Entry n of a run: "n<number> " and a fill to the size.
std::string Text(int number, size_t size) {
  std::string text = "n" + std::to_string(number) + " ";
  text.resize(size, static_cast<char>('a' + number % 26));
  return text;
}

std::vector<std::string> Entries(Env& env) {
  return EntryTexts(env, kInbox);
}

class WriterKilled : public testing::TestWithParam<size_t> {};

TEST_P(WriterKilled, LeavesWholeEntriesAndTheNextIsItsOwn) {
  const size_t size = GetParam();
  const int runs = Runs(size > 100000 ? 12 : 25);
  TestFamily family;
  {
    Process p(family);
    EXPECT_OK(p.env.CreateFolder("C:\\Apps"));
    EXPECT_OK(p.env.CreateFolder("C:\\Temp"));
  }
  std::mt19937 random(size);
  int kills = 0, torn = 0, lost = 0;
  for (int run = 0; run < runs; ++run) {
    pid_t pid = ::fork();
    if (pid == 0) {
      Process p(family);
      for (int n = 0;; ++n) p.file.WriteEntry(kInbox, Text(n, size)).IgnoreError();
    }
    ::usleep(std::uniform_int_distribution<int>(200, size > 100000 ? 6000 : 1500)(random));
    if (::kill(pid, SIGKILL) == 0) ++kills;
    ::waitpid(pid, nullptr, 0);
    Process after(family);
    const std::string mark = "after run " + std::to_string(run);
    if (!after.file.WriteEntry(kInbox, mark).ok()) ++lost;
    // Read as a reader of ours reads: a dead writer's part is taken out first.
    after.file.ReadEntry(kInbox);
    std::vector<std::string> entries = Entries(after.env);
    bool mark_seen = false;
    int expected = 0;
    for (const std::string& e : entries) {
      if (e == mark + "\r\n") {
        mark_seen = true;
        continue;
      }
      int number = -1;
      if (std::sscanf(e.c_str(), "n%d ", &number) != 1 || e != Text(number, size) + "\r\n" ||
          number != expected) {
        ++torn;
        ADD_FAILURE() << "torn entry of " << e.size() << " bytes, number " << number << " expected "
                      << expected << ": " << e.substr(0, 60) << " ... "
                      << e.substr(e.size() > 60 ? e.size() - 60 : 0);
      }
      expected = number + 1;
    }
    if (!mark_seen) ++lost;
    // Empty the file for the next run.
    EXPECT_OK(after.env.DeleteFile(kInbox));
    EXPECT_FALSE(after.env.FileExists(std::string(kInbox) + ".~append"));
  }
  std::printf("kill test writer %zu B: runs %d kills %d torn %d lost %d left 0\n", size, runs,
              kills, torn, lost);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriterKilled, testing::Values(size_t{1024}, size_t{1 << 20}),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return info.param > 100000 ? std::string("OneMB") : "OneKB";
                         });

// One-shot `olm receive` processes killed at random moments while they take messages:
// every message is printed by some receiver (none lost), whole, in order, and a message
// is printed twice only by a receiver killed after printing it (at most once per kill);
// no companion, note or swap link is left.
TEST(TakerKilled, OlmReceiveLosesNothing) {
  const int count = Runs(40);
  TestFamily family;
  family.WriteHostFile("drive_c/FileLoc",
                       "Trawlix interface=C:\\Apps\\Trawlix.POF\r\nTemporary path=C:\\Temp\r\n");
  family.WriteHostFile("drive_c/STATUS", "Local ID=10.1.1.1\r\n");
  {
    Process p(family);
    EXPECT_OK(p.env.CreateFolder("C:\\Apps"));
    EXPECT_OK(p.env.CreateFolder("C:\\Temp"));
    for (int n = 0; n < count; ++n) EXPECT_OK(p.file.WriteEntry(kInbox, Text(n, 1024)));
  }
  std::mt19937 random(7);
  std::vector<int> printed(count, 0);
  int runs = 0, kills = 0, torn = 0, last = -1, reordered = 0;
  Process look(family);
  auto waiting = [&] {
    return look.env.FileExists(File::TakenPath(kInbox)) || look.file.ReadEntry(kInbox) != "";
  };
  while (waiting() && runs < 20 * count) {
    OlmProcess receiver(family, {"receive", "Trawlix"});
    ++runs;
    if (runs % 2 == 1) {
      ::usleep(std::uniform_int_distribution<int>(0, 8000)(random));
      receiver.Signal(SIGKILL);
    }
    CliRun r = receiver.Wait();
    if (r.status == 128 + SIGKILL) ++kills;
    if (r.out.empty() || r.out == "\n") continue;
    int number = -1;
    if (std::sscanf(r.out.c_str(), "n%d ", &number) != 1 || number < 0 || number >= count ||
        r.out != Text(number, 1024) + "\r\n\n") {
      ++torn;
      continue;
    }
    if (number < last) ++reordered;
    if (number != last) last = number;
    ++printed[number];
  }
  int lost = 0, doubled = 0;
  for (int n : printed) {
    if (n == 0) ++lost;
    if (n > 1) doubled += n - 1;
  }
  int left = 0;
  for (const char* companion :
       {".~taken", ".~entries", ".~taking", ".~swap", ".~new", ".~append"}) {
    if (look.env.FileExists(std::string(kInbox) + companion)) ++left;
  }
  for (const auto& entry : std::filesystem::directory_iterator(look.env.HostPath("C:\\Temp"))) {
    (void)entry;
    ++left;
  }
  std::printf("kill test olm receive: runs %d kills %d lost %d doubled %d torn %d left %d\n", runs,
              kills, lost, doubled, torn, left);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(reordered, 0);
  EXPECT_LE(doubled, kills);
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace olm
