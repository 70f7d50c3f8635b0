#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

// A fake-clock Env that lets a test act as another writer while the store waits.
class ScriptedEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  std::function<void(double slept)> on_sleep;
  void Sleep(double seconds) override {
    FakeClockEnv::Sleep(seconds);
    if (on_sleep) on_sleep(slept());
  }
};

class SwapTest : public testing::Test {
 protected:
  SwapTest() : env_(family_.Settings()), data_(env_) {
    data_.InitDatabankAccess();
    data_.RotateIOLog(false);
  }
  std::string Swap(const std::string& tail) { return data_.data_temp_dir() + "\\" + tail; }
  int CountLog(const std::string& text) {
    std::string log;
    env_.ReadFile(env_.ApplicationFolder() + "\\Database_IO.log", &log).IgnoreError();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  TestFamily family_;
  ScriptedEnv env_;
  Data data_;
};

TEST_F(SwapTest, SwapPathNamesParentFolderAndFile) {
  EXPECT_OK(env_.CreateFolder("C:\\Data\\Sub"));
  EXPECT_OK(env_.AppendFile("C:\\Data\\Sub\\names", "a=1\r\n"));
  EXPECT_OK(env_.AppendFile("C:\\FileLoc", "a=1\r\n"));
  struct {
    const char* databank;
    const char* swap;
  } cases[] = {
      {"C:\\FileLoc", "KWB.Root.FileLoc.TMP"},
      {"C:\\Data\\Sub\\names", "KWB.Sub.names.TMP"},
      {"c:\\data\\sub\\NAMES", "KWB.sub.names.TMP"},  // the file's own name
      {"STATUS", "KWB.Root..TMP"},                    // relative and missing
      {"C:\\Data\\Sub\\missing", "KWB.Sub..TMP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data_.AllocateSwap(c.databank), Swap(c.swap)) << c.databank;
  }
  EXPECT_EQ(env_.slept(), 0) << "free paths are given at once";
  EXPECT_EQ(CountLog("allocated swap"), 5);
  EXPECT_EQ(CountLog("Swap conflict"), 0);
}

TEST_F(SwapTest, SwapNameIsOneFileInsideTheTemporaryFolder) {
  // Both separators count, ".." is taken back as the host layer takes it, and no part of
  // a name can make the swap name climb out of the temporary folder or into a folder.
  EXPECT_OK(env_.CreateFolder("C:\\tmp\\x\\VICTIM"));
  EXPECT_OK(env_.AppendFile("C:\\tmp\\x\\VICTIM\\Bank", "a=1\r\n"));
  EXPECT_OK(env_.CreateFolder("D:\\"));
  struct {
    const char* databank;
    const char* swap;
  } cases[] = {
      {"C:\\Data/../../../../tmp/x/VICTIM\\Bank", "KWB.VICTIM.Bank.TMP"},
      {"C:/tmp/x/VICTIM/Bank", "KWB.VICTIM.Bank.TMP"},
      {"C:\\tmp\\x\\VICTIM\\.\\Bank", "KWB.VICTIM.Bank.TMP"},
      {"C:\\tmp\\x\\VICTIM\\..\\..\\..\\..\\..\\Bank", "KWB.Root..TMP"},
      {"C:\\Data\\..", "KWB.Root..TMP"},
      {"D:\\Bank", "KWB.Root..TMP"},  // a drive's root: no folder name, no ":"
      {"Sub/Inner\\Bank", "KWB.Inner..TMP"},
  };
  for (const auto& c : cases) {
    const std::string swap = data_.AllocateSwap(c.databank);
    EXPECT_EQ(swap, Swap(c.swap)) << c.databank;
  }
}

TEST_F(SwapTest, StaleSwapFileIsRemovedAfterSevenSeconds) {
  const std::string swap = Swap("KWB.Root.FileLoc.TMP");
  EXPECT_OK(env_.AppendFile(swap, "old\r\n"));
  EXPECT_EQ(data_.AllocateSwap("C:\\FileLoc"), swap);
  EXPECT_GT(env_.slept(), 7.0);
  EXPECT_LT(env_.slept(), 7.1);
  EXPECT_FALSE(env_.FileExists(swap));
  EXPECT_EQ(CountLog("] TIMEOUT. File removed."), 1);
  EXPECT_GE(CountLog("] Waiting..."), 7);
  EXPECT_LE(CountLog("] Waiting..."), 8);
}

TEST_F(SwapTest, StaleSwapThatIsALinkOfTheDatabankGoesAtOnce) {
  // Only a writer of ours makes a swap that is a second name of the databank, and it
  // holds the databank's OS lock meanwhile: with the lock free, that writer is dead.
  EXPECT_OK(env_.CreateFolder("C:\\Shop"));
  EXPECT_OK(env_.AppendFile("C:\\Shop\\Prices", "a=1\r\n"));
  const std::string swap = Swap("KWB.Shop.Prices.TMP");
  ASSERT_TRUE(env_.LinkFile("C:\\Shop\\Prices", swap));
  data_.Set("C:\\Shop\\Prices", "a", "a longer value");
  EXPECT_EQ(env_.slept(), 0);
  EXPECT_FALSE(env_.FileExists(swap));
  EXPECT_EQ(data_.Query("C:\\Shop\\Prices", "a"), "a longer value");
  EXPECT_EQ(CountLog("TIMEOUT"), 0);

  // A swap of another content may be another program's: it gets the full wait.
  EXPECT_OK(env_.AppendFile(swap, "a=1\r\n"));
  data_.Set("C:\\Shop\\Prices", "a", "an even longer value");
  EXPECT_GT(env_.slept(), 7.0);
  EXPECT_EQ(CountLog("TIMEOUT"), 1);
}

TEST_F(SwapTest, WaitEndsWhenTheOtherWriterReleases) {
  const std::string swap = Swap("KWB.Root.FileLoc.TMP");
  EXPECT_OK(env_.AppendFile(swap, "old\r\n"));
  env_.on_sleep = [&](double slept) {
    if (slept >= 3.0) env_.DeleteFile(swap).IgnoreError();
  };
  data_.AllocateSwap("C:\\FileLoc");
  EXPECT_NEAR(env_.slept(), 3.0, 0.01);
  EXPECT_EQ(CountLog("TIMEOUT"), 0);
  EXPECT_GE(CountLog("] Waiting..."), 2);
  EXPECT_LE(CountLog("] Waiting..."), 4);

  // A second wait later in the run is timed from its own start.
  env_.on_sleep = nullptr;
  EXPECT_OK(env_.AppendFile(swap, "old\r\n"));
  data_.AllocateSwap("C:\\FileLoc");
  EXPECT_NEAR(env_.slept(), 3.0 + 7.0, 0.1);
  EXPECT_EQ(CountLog("TIMEOUT"), 1);
}

TEST_F(SwapTest, TimeoutIsLoggedEvenWithTheLogOff) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  Data data(env);
  data.InitDatabankAccess();
  EXPECT_OK(env.AppendFile(data.data_temp_dir() + "\\KWB.Root.FileLoc.TMP", "x"));
  data.AllocateSwap("C:\\FileLoc");
  std::string log;
  env.ReadFile(env.ApplicationFolder() + "\\Database_IO.log", &log).IgnoreError();
  EXPECT_NE(log.find("| !!! Swap conflict ["), std::string::npos);
  EXPECT_NE(log.find("] TIMEOUT. File removed.\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Waiting"), std::string::npos);
}

TEST_F(SwapTest, WaitAcrossMidnightStillTimesOut) {
  env_.SetTime(86399.5);
  EXPECT_OK(env_.AppendFile(Swap("KWB.Root.FileLoc.TMP"), "x"));
  data_.AllocateSwap("C:\\FileLoc");
  EXPECT_GT(env_.slept(), 7.0);
  EXPECT_LT(env_.slept(), 7.1);
}

TEST_F(SwapTest, SetWaitsForAForeignRewriteAndLosesNothing) {
  EXPECT_OK(env_.CreateFolder("C:\\Shop"));
  EXPECT_OK(env_.AppendFile("C:\\Shop\\Prices", "a=1\r\nb=2\r\n"));
  // Another family program is rewriting: it moved the databank to the swap path and
  // is building the new file.
  const std::string swap = Swap("KWB.Shop.Prices.TMP");
  ASSERT_TRUE(env_.RenameFile("C:\\Shop\\Prices", swap));
  EXPECT_OK(env_.AppendFile("C:\\Shop\\Prices", "a=1\r\n"));
  env_.on_sleep = [&](double slept) {
    if (slept >= 2.0 && env_.FileExists(swap)) {
      EXPECT_OK(env_.AppendFile("C:\\Shop\\Prices", "b=2\r\n"));
      env_.DeleteFile(swap).IgnoreError();
    }
  };
  data_.Set("C:\\Shop\\Prices", "a", "1000");
  std::string contents;
  env_.ReadFile("C:\\Shop\\Prices", &contents).IgnoreError();
  EXPECT_EQ(contents, "b=2\r\na=1000\r\n");
  EXPECT_NEAR(env_.slept(), 2.0, 0.01);
}

TEST_F(SwapTest, StaleSwapOfACrashedRewriteHoldsTheOldContent) {
  EXPECT_OK(env_.CreateFolder("C:\\Shop"));
  EXPECT_OK(env_.AppendFile("C:\\Shop\\Prices", "a=1\r\n"));
  const std::string swap = Swap("KWB.Shop.Prices.TMP");
  EXPECT_OK(env_.AppendFile(swap, "a=1\r\n"));  // left by a writer that died
  data_.Set("C:\\Shop\\Prices", "a", "22");
  std::string contents;
  env_.ReadFile("C:\\Shop\\Prices", &contents).IgnoreError();
  EXPECT_EQ(contents, "a=22\r\n");
  EXPECT_FALSE(env_.FileExists(swap));
  EXPECT_EQ(CountLog("TIMEOUT"), 1);
}

// A temporary folder on another file system takes no link: the swap is a copy of the
// databank, made as private as the databank while the write holds it.
TEST(SwapFolder, ACopyForASwapIsNoMoreOpenThanTheDatabank) {
  class NoLinkEnv : public FakeClockEnv {
   public:
    using FakeClockEnv::FakeClockEnv;
    std::vector<mode_t> swap_modes;
    Status LinkFile(std::string_view, std::string_view) override {
      return PosixError("link", EXDEV);
    }
    Status RenameFile(std::string_view from, std::string_view to) override {
      // The swap is taken before the rewrite renames its new file over the databank.
      struct stat st;
      const std::string swap = HostPath("C:\\Temp\\KWB.Shop.Prices.TMP");
      if (::stat(swap.c_str(), &st) == 0) swap_modes.push_back(st.st_mode & 07777);
      return FakeClockEnv::RenameFile(from, to);
    }
  };
  TestFamily family;
  NoLinkEnv env(family.Settings());
  EXPECT_OK(env.CreateFolder("C:\\Temp"));
  EXPECT_OK(env.CreateFolder("C:\\Shop"));
  EXPECT_OK(env.AppendFile("C:\\FileLoc", "Temporary path=C:\\Temp\r\n"));
  EXPECT_OK(env.AppendFile("C:\\Shop\\Prices", "k=1\r\n"));
  ASSERT_EQ(::chmod(family.HostPathOf("drive_c/Shop/Prices").c_str(), 0600), 0);
  Data data(env);
  data.Set("C:\\Shop\\Prices", "k", "three");  // a rewrite, under the swap
  EXPECT_EQ(env.swap_modes, std::vector<mode_t>{0600});
  EXPECT_EQ(data.Query("C:\\Shop\\Prices", "k"), "three");
}

TEST(SwapFolder, MissingTemporaryFolderDoesNotStopWrites) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  EXPECT_OK(env.AppendFile("C:\\FileLoc", "Temporary path=C:\\Missing\r\n"));
  Data data(env);
  data.Set("C:\\FileLoc", "k", "1");      // append
  data.Set("C:\\FileLoc", "k", "2");      // in place
  data.Set("C:\\FileLoc", "k", "three");  // rewrite
  EXPECT_EQ(data.Query("C:\\FileLoc", "k"), "three");
  EXPECT_EQ(env.slept(), 0);
}

}  // namespace
}  // namespace olm
