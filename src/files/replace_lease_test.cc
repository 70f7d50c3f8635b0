// Replacing a file that programs without our lock write: the rename happens only under a
// write lease, a program that has the file open is waited for (or the file left alone),
// a writer that came during the rename is waited for and its bytes carried over, and
// where no lease can be had the file is replaced as before with what was appended
// carried over. The lease's answers are scripted over the fake clock; the last tests use
// the kernel's leases with a real writer process.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "files/replace_file.h"
#include "support/foreign_writer.h"
#include "support/test_family.h"

namespace olm {
namespace {

// The kernel's answers scripted: LeaseFile gives the queued results (then the last one
// again), LeaseBroken the flag; LetGoOfFile is counted. Between the first lease and the
// rename a test may append to the file, as a program would have just before.
class LeaseScriptEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  std::deque<LeaseResult> results;
  bool broken = false;
  int lets_go = 0;
  int leases_asked = 0;
  // Appended to `late_path` (a host path) when the late writer is let in.
  std::string late_path, late_bytes;

  std::string at_first_lease;  // what the path held when the first lease was asked for

  LeaseResult LeaseFile(FileLock& lock) override {
    if (++leases_asked == 1) ReadFile("C:\\f", &at_first_lease).IgnoreError();
    (void)lock;
    LeaseResult r = results.front();
    if (results.size() > 1) results.pop_front();
    return r;
  }
  bool LeaseBroken(FileLock&) override { return broken; }
  void EndLease(FileLock& lock) override {
    ++lets_go;
    FakeClockEnv::EndLease(lock);
    LetLateWriterIn();
  }
  void LetGoOfFile(FileLock& lock) override {
    ++lets_go;
    FakeClockEnv::LetGoOfFile(lock);
    LetLateWriterIn();
  }
  void LetLateWriterIn() {
    // The writer that waited to open the old file goes on, once.
    if (!late_path.empty()) {
      CmdStyleAppend(late_path, late_bytes, 0);
      late_path.clear();
    }
  }
};

class ReplaceLeaseTest : public testing::Test {
 protected:
  ReplaceLeaseTest() : env_(family_.Settings()) { family_.WriteHostFile("drive_c/f", "a=1\r\n"); }

  // Replaces C:\f, made from its first made_from bytes; between the lock and the lease a
  // program appends `appended` (when given).
  Status Replace(const ReplaceOptions& options, const std::string& appended = "",
                 CarryFailure* failure = nullptr) {
    FileWriteLock lock(env_, "C:\\f", /*create=*/false, nullptr);
    if (!appended.empty()) {
      EXPECT_TRUE(CmdStyleAppend(host(), appended, 0));
    }
    return ReplaceFile(env_, "C:\\f", "b=2\r\n", lock, options, failure);
  }
  std::string host() const { return family_.HostPathOf("drive_c/f"); }
  std::string Now() { return family_.ReadHostFile("drive_c/f"); }
  // An interface file's take: what others append keeps its place.
  static ReplaceOptions InOrder(int64_t length) {
    ReplaceOptions o = AnyOrder(length);
    o.keep_order = true;
    return o;
  }
  // A databank's rewrite: what others append may follow in any order.
  static ReplaceOptions AnyOrder(int64_t length) {
    ReplaceOptions o(ReplaceSync::kNoSync);
    o.made_from = length;
    return o;
  }
  // A writer that has the old file open and writes into it after the rename.
  void LateWriter(const std::string& bytes) {
    env_.late_path = host() + ".old";  // the old file, as the rename leaves it
    ASSERT_EQ(::link(host().c_str(), env_.late_path.c_str()), 0);
    env_.late_bytes = bytes;
  }

  TestFamily family_;
  LeaseScriptEnv env_;
};

TEST_F(ReplaceLeaseTest, WhatWasAppendedBeforeTheLeaseGoesIntoTheNewFile) {
  // Under every answer the kernel may give the first time, the line appended between the
  // read and the replacement stays, after the new content.
  for (LeaseResult first : {LeaseResult::kTaken, LeaseResult::kUnavailable}) {
    family_.WriteHostFile("drive_c/f", "a=1\r\n");
    env_.results = {first};
    ASSERT_TRUE(Replace(InOrder(5), "c=3"));
    EXPECT_EQ(Now(), "b=2\r\nc=3\r\n");
    EXPECT_FALSE(family_.HostFileExists("drive_c/f.~new"));
  }
}

TEST_F(ReplaceLeaseTest, WithoutMadeFromNothingIsCarriedOver) {
  env_.results = {LeaseResult::kTaken};
  ASSERT_TRUE(Replace(ReplaceOptions{}, "c=3"));
  EXPECT_EQ(Now(), "b=2\r\n");
}

TEST_F(ReplaceLeaseTest, AFileInUseIsWaitedForThenReplaced) {
  env_.results = {LeaseResult::kBusy, LeaseResult::kBusy, LeaseResult::kTaken};
  ASSERT_TRUE(Replace(InOrder(5)));
  EXPECT_EQ(Now(), "b=2\r\n");
  EXPECT_EQ(env_.leases_asked, 4);  // three for the old file, one for the new
  EXPECT_GT(env_.slept(), 0);
  EXPECT_LT(env_.slept(), 0.01);
}

TEST_F(ReplaceLeaseTest, AFileThatStaysInUse) {
  struct Case {
    bool replace_when_busy;
    bool replaced;
  };
  for (Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.replace_when_busy);
    family_.WriteHostFile("drive_c/f", "a=1\r\n");
    env_.results = {LeaseResult::kBusy};
    const double slept = env_.slept();
    ReplaceOptions o = InOrder(5);
    o.busy_wait_seconds = 0.5;
    o.replace_when_busy = c.replace_when_busy;
    Status s = Replace(o, "c=3");
    EXPECT_EQ(s.ok(), c.replaced);
    if (!c.replaced) {
      EXPECT_EQ(s.error_number(), EBUSY);
    }
    // Replaced as before leases, with what was appended up to the rename.
    EXPECT_EQ(Now(), c.replaced ? "b=2\r\nc=3\r\n" : "a=1\r\nc=3\r\n");
    EXPECT_NEAR(env_.slept() - slept, 0.5, 0.02);
    EXPECT_FALSE(family_.HostFileExists("drive_c/f.~new"));
  }
}

TEST_F(ReplaceLeaseTest, AWriterThatCameDuringTheRenameIsCarriedOver) {
  // The writer opened the old file while we held the lease; it writes once let in.
  env_.results = {LeaseResult::kTaken};
  env_.broken = true;
  LateWriter("late=1");
  ASSERT_TRUE(Replace(InOrder(5)));
  EXPECT_EQ(Now(), "b=2\r\nlate=1\r\n");
  // Let in, the lease had again once it closed and let go, the new file's let go.
  EXPECT_EQ(env_.lets_go, 3);
}

TEST_F(ReplaceLeaseTest, NoLateWriterNoWait) {
  env_.results = {LeaseResult::kTaken};
  ASSERT_TRUE(Replace(InOrder(5)));
  EXPECT_EQ(env_.lets_go, 2);  // the old file and the new
  EXPECT_EQ(env_.leases_asked, 2);
  EXPECT_EQ(env_.slept(), 0);
}

// A databank's lines carry no order: the rename comes first, with no lease while the
// file has its name (a leased file is refused to the family's programs under Wine), and
// the writers that still have the old file open are waited for after it.
TEST_F(ReplaceLeaseTest, InAnyOrderTheRenameComesFirstAndTheOldFilesWritersAreWaitedFor) {
  env_.results = {LeaseResult::kBusy, LeaseResult::kBusy, LeaseResult::kTaken};
  LateWriter("late=1");
  ASSERT_TRUE(Replace(AnyOrder(5), "c=3"));
  EXPECT_EQ(env_.at_first_lease, "b=2\r\n");  // the new file had the name already
  EXPECT_EQ(Now(), "b=2\r\nc=3\r\nlate=1\r\n");
  // Three of the old file after the rename; one of the new file, only to carry the late
  // bytes on while no one else has it open.
  EXPECT_EQ(env_.leases_asked, 4);
  EXPECT_GT(env_.slept(), 0);
  EXPECT_FALSE(family_.HostFileExists("drive_c/f.~new"));
}

TEST_F(ReplaceLeaseTest, InAnyOrderWithoutLeasesWhatIsThereIsCarriedOver) {
  env_.results = {LeaseResult::kUnavailable};
  ASSERT_TRUE(Replace(AnyOrder(5), "c=3"));
  EXPECT_EQ(Now(), "b=2\r\nc=3\r\n");
  EXPECT_EQ(env_.slept(), 0);
}

// The kernel's leases, with a real process holding the file open.
TEST(ReplaceLeaseKernelTest, TakenAloneRefusedWhileAnotherProcessHasTheFileOpen) {
  TestFamily family;
  PosixEnv env(family.Settings());
  family.WriteHostFile("drive_c/f", "x");
  auto lock = env.LockFile("C:\\f", false);
  ASSERT_NE(lock, nullptr);
  const LeaseResult alone = env.LeaseFile(*lock);
  if (alone == LeaseResult::kUnavailable) GTEST_SKIP() << "no leases on this file system";
  EXPECT_EQ(alone, LeaseResult::kTaken);
  EXPECT_FALSE(env.LeaseBroken(*lock));
  env.LetGoOfFile(*lock);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string host = family.HostPathOf("drive_c/f");
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(host.c_str(), O_WRONLY);
    char c = 0;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::close(fd);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(env.LeaseFile(*lock), LeaseResult::kBusy);
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  EXPECT_EQ(WaitForeignWriter(child), 0);
  EXPECT_EQ(env.LeaseFile(*lock), LeaseResult::kTaken);
}

// A cmd-style appender (open, seek to the end, pause, write) against rewrites as the
// store's do, until it is done: read under the lock, one line added, replaced.
void CmdStyleAppenderAgainstReplacements(bool keep_order) {
  TestFamily family;
  PosixEnv env(family.Settings());
  family.WriteHostFile("drive_c/f", "");
  ForeignWrites writes;
  writes.host_path = family.HostPathOf("drive_c/f");
  for (int i = 0; i < 400; ++i) writes.lines.push_back("k" + std::to_string(i) + "=v");
  writes.pause_us = 500;
  writes.gap_us = 300;
  pid_t writer = StartForeignWriter(writes);
  int replaced = 0, rounds = 0, status = 0;
  for (int round = 0; ::waitpid(writer, &status, WNOHANG) == 0; ++round) {
    ++rounds;
    FileWriteLock lock(env, "C:\\f", /*create=*/false, nullptr);
    std::string contents;
    ASSERT_TRUE(env.ReadFile("C:\\f", &contents));
    ReplaceOptions o(ReplaceSync::kNoSync);
    o.made_from = static_cast<int64_t>(contents.size());
    o.keep_order = keep_order;
    std::string next = contents + "ours" + std::to_string(round) + "=1\r\n";
    if (ReplaceFile(env, "C:\\f", next, lock, o)) ++replaced;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string now = "\n" + family.ReadHostFile("drive_c/f");
  int lost = 0;
  for (const std::string& line : writes.lines) {
    if (now.find("\n" + line + "\r\n") == std::string::npos) ++lost;
  }
  EXPECT_EQ(lost, 0) << "of " << writes.lines.size() << " lines, " << replaced << " replacements";
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(replaced, rounds);
}

TEST(ReplaceLeaseKernelTest, ACmdStyleAppenderLosesNothingToRepeatedReplacements) {
  for (bool keep_order : {false, true}) {
    SCOPED_TRACE(keep_order ? "in order" : "in any order");
    CmdStyleAppenderAgainstReplacements(keep_order);
  }
}

}  // namespace
}  // namespace olm
