// Every unbounded wait of the registry ends when the window is asked to close, and tells
// the user once what it waits for.
#include <gtest/gtest.h>

#include "support/expect_ok.h"
#include "support/registry_fixture.h"

namespace olm {
namespace {

constexpr double kCloseAfter = 7.5;

struct CloseCase {
  const char* name;
  const char* status;                  // the STATUS databank, never repaired or registered
  std::function<void(Registry&)> run;  // the operation that waits
  const char* waiting_for;             // what the user is told
  const char* last_log;                // the last log line
};

class CloseDuringWait : public RegistryTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringWait, EndsTheWaitAndSaysOnceWhatItWaitedFor) {
  if (std::string_view(GetParam().status) == "folder") {
    env_.DeleteFile(kStatus).IgnoreError();
    EXPECT_OK(env_.CreateFolder(kStatus));  // a databank that takes no write
  } else {
    WriteStatus(GetParam().status);
  }
  registry_.StartStatusLog(false);
  const double start = env_.MonotonicSeconds();
  env_.CloseAt(start + kCloseAfter);
  GetParam().run(registry_);
  EXPECT_GE(env_.MonotonicSeconds() - start, kCloseAfter);
  EXPECT_LT(env_.MonotonicSeconds() - start, kCloseAfter + 0.01);  // at once, not at a mark
  EXPECT_TRUE(env_.window().CloseRequested());
  EXPECT_EQ(env_.fake_window().waits(), std::vector<std::string>{GetParam().waiting_for});
  EXPECT_EQ(Log().back(), GetParam().last_log);
  EXPECT_EQ(LogCount("Mendwell program finnished."), 0u);
  EXPECT_LT(env_.sleeps, 200);  // slept, never spun
}

const std::string kOversized = "Mendwell path=C:\\M\\MENDWELL.EXE\r\nMendwell running=Yes\r\n" +
                               std::string(60000, '#') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Waits, CloseDuringWait,
    testing::Values(
        CloseCase{"RepairWait", kOversized.c_str(), [](Registry& r) { r.LocateStatusDatabank(); },
                  "the repair program Mendwell to bring the STATUS databank [C:\\OLM\\STATUS] "
                  "below 51200 bytes",
                  ""},  // the section of the start closes all the same
        CloseCase{"EnsureRunning", "Shop path=C:\\Shop\\SHOP.EXE\r\n",
                  [](Registry& r) { r.EnsureRunning("Shop", 6); },
                  "[Shop] to report running in the STATUS databank [C:\\OLM\\STATUS]",
                  "Determined if [Shop] is running as [False]"},
        CloseCase{"Registration", "folder", [](Registry& r) { r.RegisterApplication("Shop"); },
                  "the STATUS databank [C:\\OLM\\STATUS] to take the registration of [Shop]",
                  "Registration was unsuccesfull []. Retrying..."}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, AWaitThatEndsAtItsFirstCheckSaysNothing) {
  WriteStatus("Shop path=C:\\Shop\\SHOP.EXE\r\nShop running=No\r\n");
  env_.on_start = [&] { OtherSets("Shop running", "Yes"); };  // registers at once
  registry_.EnsureRunning("Shop", 6);
  EXPECT_EQ(env_.starts.size(), 1u);
  EXPECT_TRUE(env_.fake_window().waits().empty());
  EXPECT_EQ(env_.sleeps, 0);
}

}  // namespace
}  // namespace olm
