// What a replace keeps of the file it replaces, on the real file system: the permission
// bits, the owner and group, a symbolic link at the path; and that it refuses a file this
// process may not write.
#include "files/replace_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/test_family.h"

namespace olm {
namespace {

constexpr uid_t kNobody = 65534;

struct stat StatOf(const std::string& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) ADD_FAILURE() << "no file " << host;
  return st;
}

// Replaces C:\<name> (holding its old content) as the test's process would through the
// store: under the file's write lock.
Status Replace(Env& env, std::string_view path, std::string_view contents) {
  FileWriteLock lock(env, path, /*create=*/false, nullptr);
  return ReplaceFile(env, path, contents, lock);
}

TEST(ReplaceFileKeepsTest, ThePermissionBits) {
  for (mode_t mode : {0600, 0640, 0604, 0444, 02660}) {
    TestFamily family;
    PosixEnv env(family.Settings());
    family.WriteHostFile("drive_c/f", "old");
    ASSERT_EQ(::chmod(family.HostPathOf("drive_c/f").c_str(), mode), 0);
    const bool writable = ::access(family.HostPathOf("drive_c/f").c_str(), W_OK) == 0;
    Status s = Replace(env, "C:\\f", "new");
    EXPECT_EQ(s.ok(), writable) << std::oct << mode;
    EXPECT_EQ(StatOf(family.HostPathOf("drive_c/f")).st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(family.ReadHostFile("drive_c/f"), writable ? "new" : "old") << std::oct << mode;
  }
}

TEST(ReplaceFileKeepsTest, TheOwnerAndGroupWhereThisProcessMaySetThem) {
  TestFamily family;
  PosixEnv env(family.Settings());
  family.WriteHostFile("drive_c/f", "old");
  const std::string host = family.HostPathOf("drive_c/f");
  // Only root may give a file away; anyone else keeps its own, which is what it has.
  const uid_t owner = ::geteuid() == 0 ? kNobody : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? kNobody : ::getegid();
  ASSERT_EQ(::chown(host.c_str(), owner, group), 0);
  ASSERT_TRUE(Replace(env, "C:\\f", "new"));
  EXPECT_EQ(StatOf(host).st_uid, owner);
  EXPECT_EQ(StatOf(host).st_gid, group);
  EXPECT_EQ(family.ReadHostFile("drive_c/f"), "new");
}

TEST(ReplaceFileKeepsTest, ASymbolicLinkAndRewritesWhatItLeadsTo) {
  // Targets on drive C, and outside every drive (reached through Z:, the host's "/").
  for (const char* target : {"drive_c/real/target", "outside/target"}) {
    SCOPED_TRACE(target);
    TestFamily family;
    PosixEnv env(family.Settings());
    family.WriteHostFile(target, "old");
    ::mkdir(family.HostPathOf("drive_c").c_str(), 0777);
    ::mkdir(family.HostPathOf("drive_c/data").c_str(), 0777);
    ASSERT_EQ(::symlink(family.HostPathOf(target).c_str(),
                        family.HostPathOf("drive_c/data/link").c_str()),
              0);
    ASSERT_TRUE(Replace(env, "C:\\Data\\Link", "new"));
    EXPECT_TRUE(S_ISLNK(StatOf(family.HostPathOf("drive_c/data/link")).st_mode));
    EXPECT_EQ(family.ReadHostFile(target), "new");
    EXPECT_FALSE(family.HostFileExists(std::string(target) + ".~new"));
    EXPECT_FALSE(family.HostFileExists("drive_c/data/link.~new"));
  }
}

// Runs check as a user without privileges: in a child that gives root's up, or in this
// process when it has none. Returns whether check held.
bool AsUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReplaceFileKeepsTest, AFileThisProcessMayNotWriteUnreplaced) {
  TestFamily family;
  family.WriteHostFile("drive_c/data/f", "old");
  // The folder is open to all, so only the file's own bits can stop the replace.
  for (const char* folder : {"", "/drive_c", "/drive_c/data"}) {
    ::chmod((family.root() + folder).c_str(), 0777);
  }
  const std::string host = family.HostPathOf("drive_c/data/f");
  ASSERT_EQ(::chmod(host.c_str(), 0444), 0);
  const ino_t before = StatOf(host).st_ino;
  const bool refused = AsUnprivileged([&] {
    PosixEnv env(family.Settings());
    Status s = Replace(env, "C:\\Data\\F", "new");
    return !s.ok() && s.error_number() == EACCES;
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(family.ReadHostFile("drive_c/data/f"), "old");
  EXPECT_EQ(StatOf(host).st_ino, before);
  EXPECT_FALSE(family.HostFileExists("drive_c/data/f.~new"));
}

}  // namespace
}  // namespace olm
