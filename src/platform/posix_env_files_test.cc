// Tests of the Linux host layer's file operations on a throw-away family root: reading
// and writing, the one-step rename and link, random access, file stamps, locks between
// processes, and starting programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix_env.h"
#include "support/open_watch.h"
#include "support/test_family.h"

namespace olm {
namespace {

class PosixEnvFilesTest : public testing::Test {
 protected:
  PosixEnvFilesTest() : env_(family_.Settings()) { EXPECT_TRUE(env_.CreateFolder("C:\\data")); }

  std::string Read(std::string_view path) {
    std::string contents;
    EXPECT_TRUE(env_.ReadFile(path, &contents)) << path;
    return contents;
  }

  TestFamily family_;
  PosixEnv env_;
};

TEST_F(PosixEnvFilesTest, AppendCreatesThenAppends) {
  std::string contents = "stale";
  EXPECT_FALSE(env_.ReadFile("C:\\data\\log.txt", &contents));
  EXPECT_EQ(contents, "");
  EXPECT_TRUE(env_.AppendFile("C:\\data\\log.txt", "one\r\n"));
  EXPECT_TRUE(env_.AppendFile("C:\\data\\log.txt", "two\r\n"));
  EXPECT_EQ(Read("C:\\data\\log.txt"), "one\r\ntwo\r\n");
  EXPECT_FALSE(env_.ReadFile("C:\\data", &contents)) << "a folder is not a file";
  EXPECT_FALSE(env_.AppendFile("C:\\missing\\log.txt", "x")) << "folders are not created";
}

TEST_F(PosixEnvFilesTest, WriteNewFileRefusesAnExistingFile) {
  EXPECT_TRUE(env_.WriteNewFile("C:\\data\\new.txt", "first"));
  EXPECT_FALSE(env_.WriteNewFile("C:\\data\\new.txt", "second"));
  EXPECT_EQ(Read("C:\\data\\new.txt"), "first");
}

TEST_F(PosixEnvFilesTest, LinkRefusesAnExistingTarget) {
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\a.txt", "a"));
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\b.txt", "b"));
  EXPECT_FALSE(env_.LinkFile("C:\\data\\a.txt", "C:\\data\\b.txt"));
  EXPECT_EQ(Read("C:\\data\\b.txt"), "b");

  EXPECT_TRUE(env_.LinkFile("C:\\data\\a.txt", "C:\\data\\c.txt"));
  auto a = env_.Stat("C:\\data\\a.txt");
  auto c = env_.Stat("C:\\data\\c.txt");
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a->stamp, c->stamp) << "two names of one file";
  EXPECT_FALSE(env_.LinkFile("C:\\data\\missing.txt", "C:\\data\\d.txt"));
}

TEST_F(PosixEnvFilesTest, RenameReplacesTheTarget) {
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\a.txt", "new"));
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\b.txt", "old"));
  EXPECT_TRUE(env_.RenameFile("C:\\data\\a.txt", "C:\\data\\b.txt"));
  EXPECT_EQ(Read("C:\\data\\b.txt"), "new");
  EXPECT_FALSE(env_.FileExists("C:\\data\\a.txt"));
  EXPECT_FALSE(env_.RenameFile("C:\\data\\a.txt", "C:\\data\\b.txt"));

  EXPECT_TRUE(env_.DeleteFile("C:\\data\\b.txt"));
  EXPECT_FALSE(env_.FileExists("C:\\data\\b.txt"));
  EXPECT_FALSE(env_.DeleteFile("C:\\data\\b.txt"));
}

TEST_F(PosixEnvFilesTest, RandomAccessReadsAndWritesAtOffsets) {
  EXPECT_EQ(env_.OpenRandomAccess("C:\\data\\missing.txt"), nullptr);
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\r.txt", "abcdef"));
  auto file = env_.OpenRandomAccess("C:\\data\\r.txt");
  ASSERT_NE(file, nullptr);
  std::string got;
  EXPECT_TRUE(file->Write(2, "XY"));
  EXPECT_TRUE(file->Read(1, 3, &got));
  EXPECT_EQ(got, "bXY");
  EXPECT_TRUE(file->Read(4, 10, &got));
  EXPECT_EQ(got, "ef") << "a read past the end is short";
  EXPECT_TRUE(file->Read(6, 1, &got));
  EXPECT_EQ(got, "");
  EXPECT_TRUE(file->Write(6, "!"));
  file.reset();
  EXPECT_EQ(Read("C:\\data\\r.txt"), "abXYef!");
}

TEST_F(PosixEnvFilesTest, ReadIntoWalksABigFileInPiecesIntoTheCallersBuffer) {
  std::string contents;
  for (int i = 0; contents.size() < 3 * 65536 + 17; ++i) contents += std::to_string(i) + ",";
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\big.txt", contents));
  auto file = env_.OpenRandomAccess("C:\\data\\big.txt");
  ASSERT_NE(file, nullptr);
  std::string piece(65536, '\0');
  std::string seen;
  int64_t offset = 0;
  size_t got = 0;
  do {
    ASSERT_TRUE(file->ReadInto(offset, piece.size(), piece.data(), &got));
    seen.append(piece.data(), got);
    offset += static_cast<int64_t>(got);
  } while (got == piece.size());
  EXPECT_EQ(seen, contents);
  EXPECT_TRUE(file->ReadInto(offset, piece.size(), piece.data(), &got));
  EXPECT_EQ(got, 0u) << "at the end a read gives nothing";
}

TEST_F(PosixEnvFilesTest, StatReportsFilesAndFolders) {
  EXPECT_FALSE(env_.Stat("C:\\data\\missing.txt").has_value());
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\Note.txt", "12345"));
  auto file = env_.Stat("C:\\data\\Note.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->bare_name, "Note.txt");
  EXPECT_FALSE(file->is_folder);
  EXPECT_EQ(file->length, 5);
  EXPECT_TRUE(file->stamp.valid());
  EXPECT_EQ(file->stamp.length, 5);
  auto folder = env_.Stat("C:\\data");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_folder);
  EXPECT_FALSE(env_.FileExists("C:\\data"));
}

// Another program may rewrite a file within the same second and to the same length; the
// stamp must still change, through the nanoseconds of the change or the file's identity.
TEST_F(PosixEnvFilesTest, StampSeesSameSecondSameLengthRewrites) {
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\db.txt", "a=1\r\n"));
  std::string host = env_.HostPath("C:\\data\\db.txt");
  auto before = env_.Stat("C:\\data\\db.txt");
  ASSERT_TRUE(before);

  // A new file renamed over the old one: same length, another inode.
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\db.tmp", "a=2\r\n"));
  struct timespec same[2] = {{0, UTIME_OMIT},
                             {before->mtime_seconds, before->stamp.mtime_ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, env_.HostPath("C:\\data\\db.tmp").c_str(), same, 0), 0);
  ASSERT_TRUE(env_.RenameFile("C:\\data\\db.tmp", "C:\\data\\db.txt"));
  auto renamed = env_.Stat("C:\\data\\db.txt");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->stamp.length, before->stamp.length);
  EXPECT_EQ(renamed->stamp.mtime_ns, before->stamp.mtime_ns);
  EXPECT_NE(renamed->stamp, before->stamp);

  // The same file changed in place within the same second.
  struct timespec later[2] = {{0, UTIME_OMIT}, {12345, 100}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), later, 0), 0);
  auto first = env_.Stat("C:\\data\\db.txt");
  later[1].tv_nsec = 200;
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), later, 0), 0);
  auto second = env_.Stat("C:\\data\\db.txt");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mtime_seconds, second->mtime_seconds);
  EXPECT_NE(first->stamp, second->stamp);
}

TEST_F(PosixEnvFilesTest, LockCreatesOnlyWhenAsked) {
  EXPECT_EQ(env_.LockFile("C:\\data\\db.lck", false), nullptr);
  EXPECT_FALSE(env_.FileExists("C:\\data\\db.lck"));
  auto lock = env_.LockFile("C:\\data\\db.lck", true);
  EXPECT_NE(lock, nullptr);
  EXPECT_TRUE(env_.FileExists("C:\\data\\db.lck"));
  EXPECT_EQ(Read("C:\\data\\db.lck"), "");
}

// ---- Locks between processes

// A forked child that is killed and reaped if the test ends early.
class Child {
 public:
  Child() : pid_(::fork()) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool is_child() const { return pid_ == 0; }
  bool started() const { return pid_ >= 0; }
  int Wait() {
    int status = -1;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

struct Pipe {
  Pipe() {
    if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void Send(char c) { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
  char Receive() {
    char c = 0;
    return ::read(fds[0], &c, 1) == 1 ? c : 0;
  }
  int fds[2];
};

using PosixEnvLockTest = PosixEnvFilesTest;

// The child asks for the lock while the parent holds it; it must get it only after the
// parent has written the marker and released the lock.
TEST_F(PosixEnvLockTest, LockHeldElsewhereBlocksUntilReleased) {
  const std::string path = "C:\\data\\db.lck";
  Pipe to_child, to_parent;
  Child child;
  ASSERT_TRUE(child.started());
  if (child.is_child()) {
    to_child.Receive();  // the parent holds the lock now
    auto lock = env_.LockFile(path, false);
    char report = lock == nullptr ? 'n' : env_.FileExists("C:\\data\\marker") ? 'y' : 'e';
    (void)!::write(to_parent.fds[1], &report, 1);
    ::_exit(0);
  }
  auto held = env_.LockFile(path, true);
  ASSERT_NE(held, nullptr);
  OpenWatch opens(env_.HostPath(path));
  ASSERT_TRUE(opens.ok());
  to_child.Send('g');
  ASSERT_TRUE(opens.WaitForOpens(2)) << "the child never came back for the lock";
  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\marker", ""));
  held.reset();
  EXPECT_EQ(to_parent.Receive(), 'y') << "n: no lock; e: locked before the release";
  EXPECT_EQ(child.Wait(), 0);
}

// A writer renames a new file over the path while the child waits for the old one: the
// child's lock must end up on the new file, which the path names when the lock is given.
TEST_F(PosixEnvLockTest, FileRenamedOverWhileWaitingIsLockedAnew) {
  const std::string path = "C:\\data\\db.lck";
  Pipe to_child, to_parent;
  Child child;
  ASSERT_TRUE(child.started());
  if (child.is_child()) {
    to_child.Receive();
    auto lock = env_.LockFile(path, false);
    char report = lock == nullptr ? 'n' : 'l';
    (void)!::write(to_parent.fds[1], &report, 1);
    to_child.Receive();  // hold the lock until the parent has looked
    ::_exit(0);
  }
  auto held = env_.LockFile(path, true);
  ASSERT_NE(held, nullptr);
  const std::string host = env_.HostPath(path);
  int old_fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old_fd, 0);
  OpenWatch opens(host);
  ASSERT_TRUE(opens.ok());
  to_child.Send('g');
  ASSERT_TRUE(opens.WaitForOpens(2)) << "the child never came back for the lock";

  ASSERT_TRUE(env_.WriteNewFile("C:\\data\\db.new", "new"));
  ASSERT_TRUE(env_.RenameFile("C:\\data\\db.new", path));
  held.reset();
  ASSERT_EQ(to_parent.Receive(), 'l');

  int new_fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(new_fd, 0);
  EXPECT_NE(::flock(new_fd, LOCK_EX | LOCK_NB), 0) << "the child holds the new file";
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(::flock(old_fd, LOCK_EX | LOCK_NB), 0) << "nobody holds the old file";
  ::close(new_fd);
  ::close(old_fd);
  to_child.Send('x');
  EXPECT_EQ(child.Wait(), 0);
}

// ---- Starting programs

// Waits for a file that a started program writes; the bound is generous because a real
// process runs, and nothing is asserted about how long it took.
bool WaitForHostFile(const std::string& host) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct stat st;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::stat(host.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool NoChildLeft() {
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

class StartProgramTest : public PosixEnvFilesTest {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/touch", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/touch";
  }
};

TEST_F(StartProgramTest, StartsByFamilyPathWithExeFallbacks) {
  const char* programs[] = {
      "Z:\\usr\\bin\\touch",
      "Z:\\usr\\bin\\touch.EXE",  // the path without the extension
      "C:\\Nowhere\\Touch.exe",   // the bare name on PATH
  };
  int n = 0;
  for (const char* program : programs) {
    std::string target = family_.HostPathOf("started " + std::to_string(++n));
    // Quotes group the blank into the argument; no shell would be needed to see that.
    env_.StartProgram(std::string(program) + " \"" + target + "\"", 1);
    EXPECT_TRUE(NoChildLeft()) << program << ": the start leaves no child behind";
    EXPECT_TRUE(WaitForHostFile(target)) << program;
  }
}

TEST_F(StartProgramTest, ArgumentsReachTheProgramInUtf8) {
  std::string name = "caf\xE9";  // a family text in the code page
  env_.StartProgram("Z:\\usr\\bin\\touch " + family_.root() + "/" + name, 1);
  EXPECT_TRUE(WaitForHostFile(family_.root() + "/" + env_.code_page().ToUtf8(name)));
}

TEST_F(StartProgramTest, StartThatCannotBeMadeIsSilent) {
  // Nothing to run: an empty line, a missing program, a folder.
  const char* lines[] = {"", "   ", "C:\\Nowhere\\no-such-program-olm.EXE x", "Z:\\usr\\bin"};
  for (const char* line : lines) {
    env_.StartProgram(line, 6);
    EXPECT_TRUE(NoChildLeft()) << line;
  }
}

}  // namespace
}  // namespace olm
