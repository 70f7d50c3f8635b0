// Statuses: OK converts to true and says "OK"; a failure keeps its context and OS error;
// the host layer's calls say why they failed.
#include "platform/status.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "support/test_family.h"

namespace olm {
namespace {

TEST(StatusTest, OkAndFailure) {
  Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_TRUE(static_cast<bool>(ok));
  EXPECT_EQ(ok.ToString(), "OK");
  EXPECT_EQ(ok.error_number(), 0);

  Status failed = PosixError("open C:\\x", ENOENT);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(failed.IsNotFound());
  EXPECT_EQ(failed.error_number(), ENOENT);
  EXPECT_EQ(failed.ToString(), "open C:\\x: No such file or directory");
  Status copy = failed;  // copies keep their own state
  failed = Status::OK();
  EXPECT_EQ(copy.ToString(), "open C:\\x: No such file or directory");
  EXPECT_FALSE(Status::Error("x", "y").IsNotFound());
}

TEST(StatusTest, HostCallsSayWhy) {
  TestFamily family;
  PosixEnv env(family.Settings());
  std::string contents;
  Status missing = env.ReadFile("C:\\nothing", &contents);
  EXPECT_TRUE(missing.IsNotFound()) << missing.ToString();
  EXPECT_EQ(missing.ToString(), "open C:\\nothing: No such file or directory");

  ASSERT_TRUE(env.AppendFile("C:\\a", "x"));
  Status exists = env.WriteNewFile("C:\\a", "y");
  EXPECT_EQ(exists.error_number(), EEXIST);
  EXPECT_EQ(env.RenameFile("C:\\none", "C:\\b").error_number(), ENOENT);
  EXPECT_EQ(env.DeleteFile("C:\\none").error_number(), ENOENT);
  EXPECT_EQ(env.AppendFile("C:\\no-folder\\a", "x").error_number(), ENOENT);
  EXPECT_EQ(env.CreateFolder("C:\\a\\b").error_number(), ENOTDIR);
  EXPECT_FALSE(env.ReadFile("\\\\server\\share\\x", &contents).ok());
}

}  // namespace
}  // namespace olm
