// A rewrite replaces the databank's content and nothing else: the mode, owner and group
// stay, a databank this process may not write is not replaced, and a symbolic link is
// followed so that its target gets the new content and the link stays.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/store_fixture.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Shop\\Prices";

class ReplaceTest : public StoreTest {
 protected:
  struct stat HostStat(const std::string& path) {
    struct stat st {};
    ::lstat(env_.HostPath(path).c_str(), &st);
    return st;
  }
  // A rewrite: the new value does not fit the old one's room.
  void Rewrite() { data_.Set(kDb, "k", "a value longer than the old one"); }
};

TEST_F(ReplaceTest, RewriteKeepsTheMode) {
  for (mode_t mode : {0600, 0640, 0604, 0660}) {
    WriteFile(kDb, "a=1\r\nk=v\r\n");
    ASSERT_EQ(::chmod(env_.HostPath(kDb).c_str(), mode), 0);
    Rewrite();
    EXPECT_EQ(ReadFile(kDb), "a=1\r\nk=a value longer than the old one\r\n");
    EXPECT_EQ(HostStat(kDb).st_mode & 07777, mode) << std::oct << mode;
  }
}

TEST_F(ReplaceTest, RewriteKeepsOwnerAndGroupWhereItMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged writer can keep another owner";
  WriteFile(kDb, "a=1\r\nk=v\r\n");
  ASSERT_EQ(::chown(env_.HostPath(kDb).c_str(), 1, 1), 0);
  Rewrite();
  EXPECT_EQ(HostStat(kDb).st_uid, 1u);
  EXPECT_EQ(HostStat(kDb).st_gid, 1u);
}

TEST_F(ReplaceTest, DatabankWeMayNotWriteIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "a privileged writer may write every file";
  WriteFile(kDb, "a=1\r\nk=v\r\n");
  ASSERT_EQ(::chmod(env_.HostPath(kDb).c_str(), 0444), 0);
  Rewrite();
  data_.RemoveEntry(kDb, "a");
  EXPECT_EQ(ReadFile(kDb), "a=1\r\nk=v\r\n");
  EXPECT_EQ(HostStat(kDb).st_mode & 07777, 0444u);
}

TEST_F(ReplaceTest, RewriteFollowsASymbolicLink) {
  WriteFile("C:\\Real\\Prices", "a=1\r\nk=v\r\n");
  env_.CreateFolder("C:\\Shop");
  std::filesystem::create_symlink(env_.HostPath("C:\\Real\\Prices"),
                                  env_.HostPath("C:\\Shop") + "/Prices");
  Rewrite();
  data_.RemoveEntry(kDb, "a");
  EXPECT_TRUE(S_ISLNK(HostStat(kDb).st_mode));
  EXPECT_EQ(ReadFile("C:\\Real\\Prices"), "k=a value longer than the old one\r\n");
  EXPECT_EQ(data_.Query(kDb, "k"), "a value longer than the old one");
  EXPECT_FALSE(Exists("C:\\Real\\Prices.~new"));
  EXPECT_FALSE(Exists("C:\\Shop\\Prices.~new"));
}

}  // namespace
}  // namespace olm
