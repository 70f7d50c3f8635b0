// Files that another local user put where the store makes its own (a shared temporary
// folder, the folder of a shared databank), which this user cannot remove: a stale swap
// file ends the write after a bound as a failed write, and a link at a journal's name
// fails the write instead of taking its bytes. Both say so in the log.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

// Names holding `foreign` cannot be deleted, as another user's files in a sticky folder.
class ForeignFilesEnv : public FakeClockEnv {
 public:
  ForeignFilesEnv(HostSettings settings, std::string foreign)
      : FakeClockEnv(std::move(settings)), foreign_(std::move(foreign)) {}
  Status DeleteFile(std::string_view path) override {
    if (path.find(foreign_) != std::string_view::npos) return PosixError("delete", EPERM);
    return FakeClockEnv::DeleteFile(path);
  }

 private:
  std::string foreign_;
};

std::string IoLog(Env& env) {
  std::string log;
  env.ReadFile(env.ApplicationFolder() + "\\Database_IO.log", &log).IgnoreError();
  return log;
}

TEST(ForeignFiles, AStaleSwapThatCannotBeRemovedFailsTheWriteAfterABound) {
  TestFamily family;
  ForeignFilesEnv env(family.Settings(), "\\KWB.");
  EXPECT_OK(env.CreateFolder("C:\\Temp"));
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile("C:\\FileLoc", "Temporary path=C:\\Temp\r\n"));
  EXPECT_OK(env.AppendFile("C:\\Shop\\Prices", "Apple=1\r\n"));
  EXPECT_OK(env.AppendFile("C:\\Temp\\KWB.Shop.Prices.TMP", "someone else's"));
  Data data(env);
  struct {
    const char* key;
    const char* value;  // "Pear": an append; "1.25" for Apple: a rewrite
  } writes[] = {{"Pear", "2"}, {"Apple", "1.25"}};
  for (const auto& w : writes) {
    const double before = env.slept();
    data.Set("C:\\Shop\\Prices", w.key, w.value);
    EXPECT_GT(env.slept() - before, 7.0) << w.key;
    EXPECT_LT(env.slept() - before, 11.0) << w.key;
    std::string contents;
    EXPECT_OK(env.ReadFile("C:\\Shop\\Prices", &contents));
    EXPECT_EQ(contents, "Apple=1\r\n") << w.key;
  }
  const std::string log = IoLog(env);
  EXPECT_EQ(log.find("TIMEOUT. File removed."), std::string::npos) << log;
  EXPECT_NE(log.find("TIMEOUT. File could not be removed: delete: "), std::string::npos) << log;
  EXPECT_NE(log.find("TIMEOUT. File could not be removed; the write is given up."),
            std::string::npos)
      << log;
}

TEST(ForeignFiles, ALinkAtTheJournalsNameFailsTheWrite) {
  TestFamily family;
  ForeignFilesEnv env(family.Settings(), ".~journal");
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile("C:\\Shop\\Prices", "Apple=1\r\n"));
  family.WriteHostFile("theirs", "their file\n");
  std::filesystem::create_symlink(family.HostPathOf("theirs"),
                                  family.HostPathOf("drive_c/Shop/Prices.~journal"));
  Data data(env);
  data.Set("C:\\Shop\\Prices", "Pear", "2");   // an append
  data.Set("C:\\Shop\\Prices", "Apple", "7");  // in place
  std::string contents;
  EXPECT_OK(env.ReadFile("C:\\Shop\\Prices", &contents));
  EXPECT_EQ(contents, "Apple=1\r\n");
  EXPECT_EQ(family.ReadHostFile("theirs"), "their file\n");
}

// A journal at the databank's name that no writer of ours made is not trusted: a link
// to a journal elsewhere, a journal of another user, a folder. Its databank is read as
// it stands (nothing rolled back), it is left where it is, and the I/O log says why.
// The databank's own journal, made the same way, is rolled back.
TEST(ForeignFiles, AJournalNoWriterOfOursMadeRollsNothingBack) {
  struct Case {
    const char* name;
    std::function<void(TestFamily&, const std::string& journal_text)> plant;
    bool trusted;
    const char* why;
  };
  const std::string journal = "drive_c/Shop/Prices.~journal";
  const Case cases[] = {
      {"our own", [&](TestFamily& f, const std::string& text) { f.WriteHostFile(journal, text); },
       true, ""},
      {"a link",
       [&](TestFamily& f, const std::string& text) {
         f.WriteHostFile("theirs", text);
         std::filesystem::create_symlink(f.HostPathOf("theirs"), f.HostPathOf(journal));
       },
       false, "it is a symbolic link (not followed)"},
      {"another user's",
       [&](TestFamily& f, const std::string& text) {
         f.WriteHostFile(journal, text);
         ASSERT_EQ(::chown(f.HostPathOf(journal).c_str(), 65534, 65534), 0);
       },
       false, "it belongs to user 65534, C:\\Shop\\Prices to user"},
      {"a folder",
       [&](TestFamily& f, const std::string&) {
         std::filesystem::create_directory(f.HostPathOf(journal));
       },
       false, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFamily family;
    FakeClockEnv env(family.Settings());
    EXPECT_OK(env.CreateFolder("C:\\Shop"));
    EXPECT_OK(env.AppendFile("C:\\Shop\\Prices", "Apple=1\r\nPear=2\r\n"));
    const FileStamp stamp = env.Stat("C:\\Shop\\Prices")->stamp;
    // What a writer killed while appending "Pear=2" leaves: the length before it.
    c.plant(family, "OLM rollback journal\r\n" + std::to_string(stamp.device) + " " +
                        std::to_string(stamp.inode) + " 9 9 0\r\n");
    Data data(env);
    data.RotateIOLog(false);
    EXPECT_EQ(data.Query("C:\\Shop\\Prices", "Pear"), c.trusted ? "" : "2");
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(family.HostPathOf(journal))),
              !c.trusted);
    const std::string log = IoLog(env);
    if (c.trusted) {
      EXPECT_EQ(log.find("journal not trusted"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find("journal not trusted, nothing rolled back: "), std::string::npos) << log;
      EXPECT_NE(log.find(c.why), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace olm
