// The protocol-neutral write lock and the replace-by-rename helper: the order in which
// the OS lock and the marker are taken and let go, what a failed replace leaves, and
// that the new file is synced and locked before it takes the name.
#include "files/file_write_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/replace_file.h"
#include "support/test_family.h"

namespace olm {
namespace {

// Notes the calls a replace makes, and fails the one it is told to.
class RecordingEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  std::vector<std::string> calls;
  std::string fail;  // "create", "sync" or "rename"
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    calls.push_back("create " + std::string(path));
    if (fail == "create") return PosixError("create", ENOSPC);
    return FakeClockEnv::WriteNewFile(path, data, access_of);
  }
  Status SyncFile(std::string_view path) override {
    calls.push_back("sync " + std::string(path));
    if (fail == "sync") return PosixError("sync", EIO);
    return FakeClockEnv::SyncFile(path);
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    calls.push_back("rename " + std::string(from));
    if (fail == "rename") return PosixError("rename", EXDEV);
    return FakeClockEnv::RenameFile(from, to);
  }
};

// A marker that tells whether the OS lock was held when it was taken and let go.
class ProbeMarker : public LockMarker {
 public:
  explicit ProbeMarker(std::string host) : host_(std::move(host)) {}
  bool Take(std::string_view, bool) override {
    os_locked_at_take = !FreeToLock();
    return true;
  }
  void Release() override {
    os_locked_at_release = !FreeToLock();
    ++releases;
  }
  bool FreeToLock() const {
    int fd = ::open(host_.c_str(), O_RDONLY);
    bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
  }
  bool os_locked_at_take = false, os_locked_at_release = false;
  int releases = 0;

 private:
  std::string host_;
};

TEST(FileWriteLockTest, MarkerIsTakenUnderTheOsLockAndLetGoBeforeIt) {
  TestFamily family;
  PosixEnv env(family.Settings());
  ProbeMarker marker(family.HostPathOf("drive_c/f"));
  {
    FileWriteLock lock(env, "C:\\f", /*create=*/true, &marker);
    EXPECT_TRUE(lock.os_locked());
    EXPECT_TRUE(lock.marker_taken());
    lock.Release();
    lock.Release();
    EXPECT_TRUE(marker.FreeToLock());
  }
  EXPECT_TRUE(marker.os_locked_at_take);
  EXPECT_TRUE(marker.os_locked_at_release);
  EXPECT_EQ(marker.releases, 1);
  FileWriteLock missing(env, "C:\\g", /*create=*/false, nullptr);
  EXPECT_FALSE(missing.os_locked());
}

TEST(ReplaceFileTest, BuildsBesideSyncsAndRenamesOver) {
  TestFamily family;
  RecordingEnv env(family.Settings());
  ASSERT_TRUE(env.AppendFile("C:\\f", "old"));
  ASSERT_TRUE(env.AppendFile("C:\\f.~new", "litter of a writer that died"));
  FileWriteLock lock(env, "C:\\f", false, nullptr);
  ASSERT_TRUE(ReplaceFile(env, "C:\\f", "new", lock));
  EXPECT_EQ(env.calls, (std::vector<std::string>{"create C:\\f.~new", "sync C:\\f.~new",
                                                 "rename C:\\f.~new"}));
  EXPECT_EQ(family.ReadHostFile("drive_c/f"), "new");
  EXPECT_FALSE(family.HostFileExists("drive_c/f.~new"));
}

TEST(ReplaceFileTest, AFailedStepLeavesTheOldFileAndNoLitter) {
  for (const char* step : {"create", "sync", "rename"}) {
    TestFamily family;
    RecordingEnv env(family.Settings());
    ASSERT_TRUE(env.AppendFile("C:\\f", "old"));
    env.fail = step;
    FileWriteLock lock(env, "C:\\f", false, nullptr);
    Status s = ReplaceFile(env, "C:\\f", "new", lock);
    EXPECT_FALSE(s.ok()) << step;
    EXPECT_EQ(family.ReadHostFile("drive_c/f"), "old") << step;
    EXPECT_FALSE(family.HostFileExists("drive_c/f.~new")) << step;
  }
}

}  // namespace
}  // namespace olm
