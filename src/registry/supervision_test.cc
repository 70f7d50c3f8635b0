/*
 * Tests how the registry reads an application's entries in the STATUS databank that the fixture
 * writes, and how EnsureRunning acts on them. Each test first writes databank text with
 * WriteStatus, then calls StartLog, so the log it compares holds only the lines of the call under
 * test. The fake environment's start and sleep hooks stand in for another program that registers
 * itself. This lets the wait's timing, its number of checks and the order of its log lines be
 * checked.
 */
#include <gtest/gtest.h>

#include "support/registry_fixture.h"

namespace olm {
namespace {

// One spelling of the running flag: name becomes the test's suffix, value follows "running=" and
// running is the expected answer.
struct FlagCase {
  const char* name;
  const char* value;
  bool running;
};

class RunningFlag : public RegistryTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(RunningFlag, ReadsYesTrimmedInAnyCase) {
  WriteStatus(std::string("Shop running=") + GetParam().value + "\r\n");
  // Log() is compared whole below, so logging starts only after the write and sees just the one
  // IsRunning line.
  StartLog();
  EXPECT_EQ(registry_.IsRunning("Shop"), GetParam().running);
  EXPECT_EQ(Log(), std::vector<std::string>{std::string("Determined if [Shop] is running as [") +
                                            (GetParam().running ? "True" : "False") + "]"});
}

// Only spaces are trimmed ("  yEs " passes, "\tYES" fails), and the trimmed value must be the
// whole word in any case ("Y" and "YESS" fail).
INSTANTIATE_TEST_SUITE_P(
    Spellings, RunningFlag,
    testing::Values(FlagCase{"Yes", "Yes", true}, FlagCase{"Upper", "YES", true},
                    FlagCase{"Lower", "yes", true}, FlagCase{"Blanks", "  yEs ", true},
                    FlagCase{"Y", "Y", false}, FlagCase{"No", "No", false},
                    FlagCase{"Empty", "", false}, FlagCase{"TabIsNotABlank", "\tYES", false},
                    FlagCase{"Longer", "YESS", false}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// One databank text for Shop and whether it should count as installed.
struct InstalledCase {
  const char* name;
  const char* status;
  bool installed;
};

class Installed : public RegistryTest, public testing::WithParamInterface<InstalledCase> {};

TEST_P(Installed, NeedsAPathThatIsNotBlank) {
  WriteStatus(GetParam().status);
  StartLog();
  EXPECT_EQ(registry_.IsInstalled("Shop"), GetParam().installed);
  EXPECT_EQ(Log(), std::vector<std::string>{std::string("Determined if [Shop] is installed as [") +
                                            (GetParam().installed ? "True" : "False") + "]"});
}

// A path naming no existing file still counts as installed. "Shopping path" does not count for
// Shop, so the application's name must match whole.
INSTANTIATE_TEST_SUITE_P(
    Paths, Installed,
    testing::Values(InstalledCase{"Path", "Shop path=C:\\Shop\\SHOP.EXE\r\n", true},
                    InstalledCase{"PathOfNothing", "Shop path=C:\\Nowhere\\x.EXE\r\n", true},
                    InstalledCase{"BlankPath", "Shop path=    \r\n", false},
                    InstalledCase{"EmptyPath", "Shop path=\r\n", false},
                    InstalledCase{"NoEntry", "Shop running=Yes\r\n", false},
                    InstalledCase{"OtherApp", "Shopping path=C:\\x.EXE\r\n", false}),
    [](const testing::TestParamInfo<InstalledCase>& info) { return std::string(info.param.name); });

// Everything after "path=" is the command line, quotes and arguments included. The window state 6
// passes through unchanged.
TEST_F(RegistryTest, RunApplicationStartsTheRecordedCommandLine) {
  WriteStatus("Shop path=\"C:\\Shop Folder\\shop.EXE\" --quiet\r\n");
  StartLog();
  registry_.RunApplication("Shop", 6);
  ASSERT_EQ(env_.starts.size(), 1u);
  EXPECT_EQ(env_.starts[0].command_line, "\"C:\\Shop Folder\\shop.EXE\" --quiet");
  EXPECT_EQ(env_.starts[0].window_state, 6);
  EXPECT_EQ(Log(), std::vector<std::string>{"Running application [Shop] (path is [\"C:\\Shop "
                                            "Folder\\shop.EXE\" --quiet]) in state [6]"});
}

TEST_F(RegistryTest, EnsureRunningLeavesARunningAppAlone) {
  // The running value " yes" has a leading blank and still counts, so nothing is started.
  WriteStatus("Shop path=C:\\Shop\\shop.EXE\r\nShop running= yes\r\n");
  StartLog();
  registry_.EnsureRunning("Shop", 6);
  EXPECT_TRUE(env_.starts.empty());
  EXPECT_EQ(Log(), (std::vector<std::string>{"Supposed to make sure [Shop] is running...",
                                             "Determined if [Shop] is installed as [True]",
                                             "Determined if [Shop] is running as [True]",
                                             " App now running!"}));
}

TEST_F(RegistryTest, EnsureRunningStartsNothingNotInstalled) {
  // A blank path means not installed, so the log shows the running flag is never read and nothing
  // starts.
  WriteStatus("Shop path=   \r\nShop running=No\r\n");
  StartLog();
  registry_.EnsureRunning("Shop", 6);
  EXPECT_TRUE(env_.starts.empty());
  EXPECT_EQ(Log(), (std::vector<std::string>{"Supposed to make sure [Shop] is running...",
                                             "Determined if [Shop] is installed as [False]",
                                             " App not installed"}));
}

TEST_F(RegistryTest, EnsureRunningStartsTheAppAndWaitsForItsRegistration) {
  WriteStatus("Shop path=C:\\Shop\\shop.EXE\r\nShop running=No\r\n");
  StartLog();
  // The started program registers itself 2.3 seconds later.
  double started = -1;
  // started stays -1 until the start happens, so the sleep hook cannot register the program before
  // it was launched.
  env_.on_start = [&] { started = env_.MonotonicSeconds(); };
  env_.on_sleep = [&] {
    if (started >= 0 && env_.MonotonicSeconds() - started >= 2.3) OtherSets("Shop running", "Yes");
  };
  registry_.EnsureRunning("Shop", 6);

  ASSERT_EQ(env_.starts.size(), 1u);
  EXPECT_EQ(env_.starts[0].command_line, "C:\\Shop\\shop.EXE");
  // Between 2.3 and 3.8 seconds: not before the registration, and at most one check interval plus
  // some slack after it.
  const double waited = env_.MonotonicSeconds() - started;
  EXPECT_GE(waited, 2.3);
  EXPECT_LT(waited, 3.8);  // seen at the first check after the registration
  // The window's events ran during the wait, and the wait slept between them.
  EXPECT_GT(env_.fake_window().events_run(), 0);
  EXPECT_LT(env_.sleeps, 100);

  std::vector<std::string> log = Log();
  // Seven fixed opening lines plus the final running and now-running lines give at least nine.
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 7),
            (std::vector<std::string>{
                "Supposed to make sure [Shop] is running...",
                "Determined if [Shop] is installed as [True]",
                "Determined if [Shop] is running as [False]", " App found not to be running",
                "Running application [Shop] (path is [C:\\Shop\\shop.EXE]) "
                "in state [6]",
                "Determined if [Shop] is running as [False]", " App not yet running, waiting..."}));
  EXPECT_EQ(log[log.size() - 2], "Determined if [Shop] is running as [True]");
  EXPECT_EQ(log.back(), " App now running!");
  // One running test per whole-second check: two or three before the registration.
  EXPECT_GE(LogCount("Determined if [Shop] is running as [False]"), 4u);
  EXPECT_LE(LogCount("Determined if [Shop] is running as [False]"), 5u);
}

// The running flag is back at No before the first check. Only the last login date and time show
// that the program ran, and the test expects that to count as running.
TEST_F(RegistryTest, EnsureRunningSeesAProgramThatRanAndEndedBetweenChecks) {
  WriteStatus(
      "Quick path=C:\\Quick\\quick.EXE\r\nQuick running=No\r\n"
      "Quick last login date=01-01-2000\r\nQuick last login time=00:00:00\r\n");
  StartLog();
  // Registers and unregisters within the same moment, before the first check.
  env_.on_start = [&] {
    OtherSets("Quick running", "Yes");
    OtherSets("Quick last login date", "07-14-2004");
    OtherSets("Quick last login time", "12:00:00");
    OtherSets("Quick running", "No");
  };
  const double start = env_.MonotonicSeconds();
  env_.CloseAt(start + 30);  // a wait that missed it ends here and fails below
  registry_.EnsureRunning("Quick", 6);
  EXPECT_LT(env_.MonotonicSeconds() - start, 1.5);  // the first check saw it
  EXPECT_EQ(Log().back(), " App now running!");
  // The wait did not reach the close at 30 seconds, so the first check ended it.
  EXPECT_FALSE(env_.window().CloseRequested());
}

}  // namespace
}  // namespace olm
