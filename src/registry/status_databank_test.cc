/*
 * Tests of locating the STATUS databank and of its size guard, run against the RegistryTest
 * fixture's fake env, store and log. SizeGuard plays Mendwell from the fake env's hooks. A program
 * start sets the clock origin. Each later sleep moves Mendwell, in order, through registering,
 * writing a repaired databank and, if asked, a second shrink. Guard then runs LocateStatusDatabank
 * and reports how long after Mendwell's start the guard ended, so the tests check both what the
 * guard does and the once-a-second pace of its wait.
 */
#include <gtest/gtest.h>

#include "support/registry_fixture.h"

namespace olm {
namespace {

// Recorded as Mendwell's path, so IsInstalled finds Mendwell installed and the guard's start must
// use this as its command line.
constexpr char kMendwellPath[] = "C:\\OLM\\Mendwell\\MENDWELL.EXE";

// STATUS lines with Mendwell installed and not running, padded to exactly length bytes.
std::string StatusOfLength(int64_t length, const std::string& mendwell_flag = "No") {
  std::string text = std::string("Mendwell path=") + kMendwellPath +
                     "\r\nMendwell running=" + mendwell_flag + "\r\nPulse=1000\r\n";
  const std::string pad_head = "Pad=";
  // The six bytes are "Pad=" and the pad line's CR LF, so the pad line fills exactly the rest: for
  // 30720 with flag No the base lines take 77 bytes and room is 30720 - 77 - 6 = 30637.
  const int64_t room = length - static_cast<int64_t>(text.size()) - 6;
  // With fewer than six bytes to spare there is no pad line, and the text is then not length bytes
  // long.
  if (room >= 0) text += pad_head + std::string(static_cast<size_t>(room), 'x') + "\r\n";
  return text;
}

TEST_F(RegistryTest, DefaultPathIsTheTemporaryFolderAndIsWrittenBack) {
  // An empty recorded location counts as none, so the default must be chosen and stored.
  data_.Set("C:\\FileLoc", "STATUS", "");
  Registry fresh(env_, data_, log_);
  fresh.StartStatusLog(false);
  fresh.LocateStatusDatabank();
  const std::string expected = data_.data_temp_dir() + "\\STATUS";
  EXPECT_EQ(fresh.status_path(), expected);
  // Read through the second store, so the default must have reached the shared store, not only
  // this Registry.
  EXPECT_EQ(other_.Query("C:\\FileLoc", "STATUS"), expected);
  // The installed check is logged, so a new Registry starts with its size guard on; Mendwell has
  // no path here, so no size line follows.
  EXPECT_EQ(log_.Messages(),
            (std::vector<std::string>{"Located STATUS databank in [" + expected + "]",
                                      "Determined if [Mendwell] is installed as [False]", ""}));
}

TEST_F(RegistryTest, EveryOperationLocatesTheDatabankFirst) {
  WriteStatus("Local ID=7\r\n");
  // Nothing is located at construction; GetLocalID has to locate the databank before it reads.
  EXPECT_TRUE(registry_.status_path().empty());
  EXPECT_EQ(registry_.GetLocalID(), "7");
  EXPECT_EQ(registry_.status_path(), kStatus);
}

// The rest of the family during a guard: Mendwell, once started, registers after a
// while, then leaves the databank at some length and clears its flag; optionally it
// shrinks the databank once more later.
struct FakeMendwell {
  double registers_after = 1.2;
  double repaired_after = 3.3;
  int64_t repaired_length = 20000;
  bool clears_flag_when_repaired = true;
  // Seconds after Mendwell's start, like the others; a negative value leaves the second step out.
  double later_after = -1;  // a second step: shrink to 51199 and clear the flag
};

class SizeGuard : public RegistryTest {
 protected:
  // Runs LocateStatusDatabank with Mendwell acting as told; the seconds from Mendwell's
  // start to the end of the guard, or -1 when nothing was started.
  double Guard(const FakeMendwell& m) {
    double started = -1;
    int step = 0;
    env_.on_start = [&] { started = env_.MonotonicSeconds(); };
    env_.on_sleep = [&] {
      // Sleeps before any program start, and every sleep when nothing is started, leave the family
      // untouched.
      if (started < 0) return;
      const double t = env_.MonotonicSeconds() - started;
      // The steps go in order and each happens once; a single late sleep may carry out more than
      // one of them.
      if (step == 0 && t >= m.registers_after) {
        OtherSets("Mendwell running", "Yes");
        ++step;
      }
      if (step == 1 && t >= m.repaired_after) {
        // When clears_flag_when_repaired is false the flag stays Yes, and that alone must keep the
        // wait going.
        WriteStatus(StatusOfLength(m.repaired_length, m.clears_flag_when_repaired ? "No" : "Yes"));
        ++step;
      }
      if (step == 2 && m.later_after >= 0 && t >= m.later_after) {
        WriteStatus(StatusOfLength(51199, "No"));
        ++step;
      }
    };
    // Records how many log lines existed each time window events ran, so events can be placed
    // against the first "Waiting...".
    env_.fake_window().on_events = [&] { event_log_sizes_.push_back(log_.Messages().size()); };
    registry_.StartStatusLog(false);
    registry_.LocateStatusDatabank();
    return started < 0 ? -1 : env_.MonotonicSeconds() - started;
  }
  std::vector<size_t> event_log_sizes_;
};

TEST_F(SizeGuard, ExactlyAtTheThresholdPasses) {
  WriteStatus(StatusOfLength(30720));
  ASSERT_EQ(ReadStatus().size(), 30720u);
  // 30720 is the threshold itself; the guard acts only above it, so nothing starts and no warning
  // shows.
  EXPECT_EQ(Guard({}), -1);
  EXPECT_TRUE(env_.fake_window().warnings().empty());
  EXPECT_EQ(log_.Messages(),
            (std::vector<std::string>{"Located STATUS databank in [C:\\OLM\\STATUS]",
                                      "Determined if [Mendwell] is installed as [True]",
                                      "Databank size [30720]", ""}));
}

TEST_F(SizeGuard, OneByteMoreWarnsStartsMendwellAndWaitsForTheRepair) {
  WriteStatus(StatusOfLength(30721));
  const double took = Guard({});
  EXPECT_EQ(env_.fake_window().warnings(),
            std::vector<std::string>{std::string(kStatusWarningCaption) + ": " +
                                     std::string(kStatusWarningText)});
  ASSERT_EQ(env_.starts.size(), 1u);
  EXPECT_EQ(env_.starts[0].command_line, kMendwellPath);
  EXPECT_EQ(env_.starts[0].window_state, 6);
  // Mendwell repairs at 3.3 s; each check waits for the next whole-second mark after the rounded
  // clock, 0.5 to 1.5 s later, so the guard ends between 3.3 and 4.8 s.
  EXPECT_GE(took, 3.3);
  EXPECT_LT(took, 4.8);
  const std::vector<std::string> log = log_.Messages();
  // Index 0 is the located line and index 1 the installed check.
  EXPECT_EQ(log[2], "Databank size [30721]");
  EXPECT_EQ(log[3], "Problem. Starting Mendwell program.");
  EXPECT_EQ(log[4], "Supposed to make sure [Mendwell] is running...");
  EXPECT_EQ(log[log.size() - 2], "Mendwell program finnished.");
  EXPECT_EQ(log.back(), "");
  // Events ran while Mendwell was being started, never during the repair wait.
  const size_t first_wait = std::find(log.begin(), log.end(), "Waiting...") - log.begin();
  ASSERT_FALSE(event_log_sizes_.empty());
  for (size_t size : event_log_sizes_) EXPECT_LE(size, first_wait);
}

TEST_F(SizeGuard, WarningTextIsExact) {
  EXPECT_EQ(kStatusWarningText,
            "The STATUS databank size has been determined to be too big (over 30k), which would "
            "otherwise cause this application to stop responding. \r\n\r\nThis application will "
            "now wait until the error is repaired and then resume loading.\r\n\r\nPress OK to "
            "begin.");
  EXPECT_EQ(kStatusWarningCaption, "OLM STATUS subsystem");
}

TEST_F(SizeGuard, NotInstalledAcceptsAnySize) {
  // A path of blanks trims to empty, so Mendwell counts as not installed and 60000 bytes pass
  // without a size check.
  WriteStatus("Mendwell path=  \r\n" + std::string(60000, '#') + "\r\n");
  EXPECT_EQ(Guard({}), -1);
  EXPECT_TRUE(env_.fake_window().warnings().empty());
  EXPECT_EQ(log_.Messages(),
            (std::vector<std::string>{"Located STATUS databank in [C:\\OLM\\STATUS]",
                                      "Determined if [Mendwell] is installed as [False]", ""}));
}

struct WaitCase {
  const char* name;
  FakeMendwell mendwell;
  double ends_after;  // the wait ends at the first check after this many seconds
};

class RepairWait : public SizeGuard, public testing::WithParamInterface<WaitCase> {};

TEST_P(RepairWait, EndsOnlyBelowTheLimitWithMendwellDone) {
  WriteStatus(StatusOfLength(60000));
  const double took = Guard(GetParam().mendwell);
  EXPECT_GE(took, GetParam().ends_after);
  EXPECT_LT(took, GetParam().ends_after + 1.5);
  // No spinning: one sleep per check, about one check a second.
  EXPECT_EQ(LogCount("Mendwell program finnished."), 1u);
  // At most one "Waiting..." per elapsed second plus two; a loop that did not sleep would far
  // exceed this.
  EXPECT_LE(LogCount("Waiting..."), static_cast<size_t>(took) + 2);
}

// The wait limit is 51200. A repair to 51199 ends the wait at the first check after 3.3 s. At
// 51200 the size is not below the limit, and a flag left Yes still counts as repairing, so both of
// those cases wait for the second step at 6.6 s.
INSTANTIATE_TEST_SUITE_P(
    Limits, RepairWait,
    testing::Values(WaitCase{"JustBelow", {1.2, 3.3, 51199, true, -1}, 3.3},
                    WaitCase{"AtTheLimitKeepsWaiting", {1.2, 3.3, 51200, true, 6.6}, 6.6},
                    WaitCase{"BelowButStillRunning", {1.2, 3.3, 51199, false, 6.6}, 6.6}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST_F(SizeGuard, RepairProgramSkipsTheGuardForItself) {
  WriteStatus(StatusOfLength(60000));
  // With the guard off, LocateStatusDatabank never checks the size, however large it is.
  registry_.set_size_guard_on(false);
  EXPECT_EQ(Guard({}), -1);
  EXPECT_TRUE(env_.fake_window().warnings().empty());
}

}  // namespace
}  // namespace olm
