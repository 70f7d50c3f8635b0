/*
 * Checks registration in the STATUS databank: the running flag, the login date, time and path it
 * writes, unregistration, the information entries stored under "app name", the flag's read-back in
 * any spelling, and the paced retry while the flag will not stick.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expect_ok.h"
#include "support/registry_fixture.h"

namespace olm {
namespace {

// One clock reading gives both date and time; the half second of 13:45:12.5 does not appear in the
// stored time.
TEST_F(RegistryTest, RegistrationRecordsFlagLoginAndPath) {
  env_.SetDate(2004, 7, 14);
  env_.SetTime(13 * 3600 + 45 * 60 + 12.5);
  StartLog();
  registry_.RegisterApplication("Trawlix");
  EXPECT_EQ(OtherQueries("Trawlix running"), "Yes");
  EXPECT_EQ(OtherQueries("Trawlix last login date"), "07-14-2004");
  EXPECT_EQ(OtherQueries("Trawlix last login time"), "13:45:12");
  EXPECT_EQ(OtherQueries("Trawlix path"), "C:\\OLM\\olm\\olm.EXE");
  EXPECT_EQ(
      Log(),
      (std::vector<std::string>{"Registered application [Trawlix] at [C:\\OLM\\olm\\olm.EXE]"}));
  EXPECT_EQ(registry_.GetRunDate("Trawlix"), "07-14-2004");
  EXPECT_EQ(registry_.GetRunTime("Trawlix"), "13:45:12");
  EXPECT_EQ(registry_.GetRunPath("Trawlix"), "C:\\OLM\\olm\\olm.EXE");
  // Index 3: the registration line comes first, then one line for each of the three getters, so
  // the run path's line is the fourth.
  EXPECT_EQ(Log()[3], "Application [Trawlix]'s run path determined to be [C:\\OLM\\olm\\olm.EXE]");
}

// Unregistration writes only "No" to the flag, so the path and login entries stay.
TEST_F(RegistryTest, UnregistrationClearsTheFlagAndKeepsTheRest) {
  registry_.RegisterApplication("Trawlix");
  StartLog();
  registry_.UnregisterApplication("Trawlix");
  EXPECT_EQ(OtherQueries("Trawlix running"), "No");
  EXPECT_FALSE(registry_.IsRunning("Trawlix"));
  EXPECT_EQ(OtherQueries("Trawlix path"), "C:\\OLM\\olm\\olm.EXE");
  EXPECT_EQ(Log().front(), "Unregistered application [Trawlix]");
}

TEST_F(RegistryTest, InformationIsStoredUnderAppBlankName) {
  StartLog();
  registry_.RegisterInfo("Trawlix", "ID", "OLM Databank searching service v204");
  EXPECT_EQ(OtherQueries("Trawlix ID"), "OLM Databank searching service v204");
  EXPECT_EQ(registry_.RetrieveInfo("Trawlix", "ID"), "OLM Databank searching service v204");
  EXPECT_EQ(registry_.RetrieveInfo("Trawlix", "Nothing"), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Registered additional information (ID) for [Trawlix]: [OLM Databank "
                       "searching service v204]",
                       "Retrieved additional information (ID) for [Trawlix]: [OLM Databank "
                       "searching service v204]",
                       "Retrieved additional information (Nothing) for [Trawlix]: []"}));
  // An empty value removes the entry, as every write of an empty value does.
  registry_.RegisterInfo("Trawlix", "ID", "");
  EXPECT_EQ(ReadStatus().find("Trawlix ID"), std::string::npos);
}

// A flag already in the databank in another spelling is "already recorded" for the
// write, so the read-back sees that spelling and must accept it.
class FlagReadBack : public RegistryTest, public testing::WithParamInterface<const char*> {};

// The flag is trimmed and compared to YES without regard to case, so the first read-back is
// accepted: one registration, no sleep, and the stored spelling unchanged.
TEST_P(FlagReadBack, AcceptsAnySpellingOfYes) {
  WriteStatus(std::string("Shop running=") + GetParam() + "\r\n");
  StartLog();
  registry_.RegisterApplication("Shop");
  EXPECT_EQ(LogCount("Registered application [Shop] at [C:\\OLM\\olm\\olm.EXE]"), 1u);
  EXPECT_EQ(env_.sleeps, 0);
  EXPECT_EQ(ReadStatus().substr(0, ReadStatus().find("\r\n")),
            std::string("Shop running=") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Spellings, FlagReadBack,
                         testing::Values("Yes", "YES", "yes", "  yes  ", " YES"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// Each failed read-back logs one line and then sleeps 0.1 s. The folder goes once 0.5 s have
// passed, so about five attempts fail; the bounds of 4 to 6 leave room for the clock's steps.
// There are failures + 1 registrations: one at the start and one after each sleep.
TEST_F(RegistryTest, RegistrationRetriesWithPausesUntilTheFlagSticks) {
  StartLog();
  // The STATUS path names a folder: nothing can be written there and the flag reads
  // back empty, until the folder goes away half a second later.
  env_.DeleteFile(kStatus).IgnoreError();
  EXPECT_OK(env_.CreateFolder(kStatus));
  const double start = env_.MonotonicSeconds();
  // Runs on each sleep of the fake environment, the only point where the blocking folder can go
  // away.
  env_.on_sleep = [&] {
    if (env_.MonotonicSeconds() - start >= 0.5) std::filesystem::remove(env_.HostPath(kStatus));
  };
  registry_.RegisterApplication("Shop");
  EXPECT_TRUE(registry_.IsRunning("Shop"));
  const size_t failures = LogCount("Registration was unsuccesfull []. Retrying...");
  EXPECT_GE(failures, 4u);
  EXPECT_LE(failures, 6u);  // paused between attempts, not spun
  EXPECT_EQ(static_cast<size_t>(env_.sleeps), failures);
  EXPECT_EQ(LogCount("Registered application [Shop] at [C:\\OLM\\olm\\olm.EXE]"), failures + 1);
}

}  // namespace
}  // namespace olm
