/*
 * Table tests of RepairStatus under code page 1250: each case gives a content, a target size and
 * the exact content expected, and a last test checks the three drop counters. kFamily holds two
 * idle applications whose login stamps are a year apart, a running one, and a setting that no
 * application owns, so the cases can show the order in which entries drop.
 */
#include "registry/status_repair.h"

#include <gtest/gtest.h>

namespace olm {
namespace {

struct RepairCase {
  const char* name;
  const char* before;
  int64_t target;
  // Compared with the whole repaired content, line ends included.
  const char* after;
};

class Repair : public testing::TestWithParam<RepairCase> {};

TEST_P(Repair, KeepsWhatReadersAndRunningAppsNeed) {
  // Upper-casing of keys and the YES test both go through this code page.
  const CodePage cp(CodePage::Id::k1250);
  EXPECT_EQ(RepairStatus(GetParam().before, cp, GetParam().target).contents, GetParam().after);
}

// Two idle applications, Old (logged in 2003) and New (2004), and a running one.
constexpr char kFamily[] =
    "Local ID=10.0.0.7\r\n"
    "Pulse=1000\r\n"
    "New running=No\r\nNew last login date=07-14-2004\r\nNew last login time=09:00:00\r\n"
    "New path=C:\\New\\NEW.EXE\r\nNew Author=n\r\n"
    "Old running=No\r\nOld last login date=12-31-2003\r\nOld last login time=23:59:59\r\n"
    "Old path=C:\\Old\\OLD.EXE\r\nOld Author=o\r\n"
    "Busy running=Yes\r\nBusy last login date=01-01-2000\r\nBusy path=C:\\B.EXE\r\n"
    "Family setting=kept\r\n";

// sizeof(kFamily) counts the closing NUL, so sizeof - 2 is one byte under the content, and
// dropping Old's two login lines, the oldest stamp, is enough. In LongestApplicationNameOwns the
// content is 62 bytes against a target of 20: "Shop Prices" owns both of its lines, which go in
// round 3 and leave Shop's 18-byte flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, Repair,
    testing::Values(
        RepairCase{"NotEntriesGo", "a=1\r\n\r\n   \r\nno equals\r\n=x\r\n  = y\r\nb=2\r\n", 100,
                   "a=1\r\nb=2\r\n"},
        RepairCase{"FirstLineOfAKeyStays", "a=1\r\nA =2\r\n a=3\r\n", 100, "a=1\r\n"},
        RepairCase{"EmptyFirstValueDropsTheKey", "a=\r\nb=1\r\na=2\r\n", 100, "b=1\r\n"},
        RepairCase{"TrailingBlanksGo", "a=xy   \r\n  b = 1 \r\n", 100, "a=xy\r\n  b = 1\r\n"},
        RepairCase{"LinuxLineEnds", "a=1\nb=2", 100, "a=1\r\nb=2\r\n"},
        RepairCase{"SmallEnoughKeepsEveryEntry", kFamily, 1000, kFamily},
        // Just too large: the oldest idle application's login stamp goes first.
        RepairCase{"OldestLoginFirst", kFamily, sizeof(kFamily) - 2,
                   "Local ID=10.0.0.7\r\nPulse=1000\r\n"
                   "New running=No\r\nNew last login date=07-14-2004\r\nNew last login "
                   "time=09:00:00\r\nNew path=C:\\New\\NEW.EXE\r\nNew Author=n\r\n"
                   "Old running=No\r\nOld path=C:\\Old\\OLD.EXE\r\nOld Author=o\r\n"
                   "Busy running=Yes\r\nBusy last login date=01-01-2000\r\nBusy "
                   "path=C:\\B.EXE\r\nFamily setting=kept\r\n"},
        // Far too large: every idle application's entries go; what the running one,
        // the local ID, the pulse and unknown settings need stays.
        RepairCase{"RunningAppsAndSettingsStay", kFamily, 10,
                   "Local ID=10.0.0.7\r\nPulse=1000\r\n"
                   "Busy running=Yes\r\nBusy last login date=01-01-2000\r\nBusy "
                   "path=C:\\B.EXE\r\nFamily setting=kept\r\n"},
        RepairCase{"LongestApplicationNameOwns",
                   "Shop running=Yes\r\nShop Prices running=No\r\nShop Prices path=x\r\n", 20,
                   "Shop running=Yes\r\n"},
        RepairCase{"LocalIsNoOwnerOfLocalId", "Local running=No\r\nLocal ID=7\r\n", 5,
                   "Local ID=7\r\n"}),
    [](const testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

TEST(Repair, CountsWhatItDropped) {
  const CodePage cp(CodePage::Id::k1250);
  // "junk" is no entry and a=2 is unread; X is idle and loses both its lines to reach the target
  // of 5, while a has no owner and stays.
  StatusRepair r = RepairStatus("junk\r\na=1\r\na=2\r\nX running=No\r\nX path=p\r\n", cp, 5);
  EXPECT_EQ(r.lines_not_entries, 1);
  EXPECT_EQ(r.lines_unread, 1);
  EXPECT_EQ(r.entries_of_idle_apps, 2);
  EXPECT_EQ(r.contents, "a=1\r\n");
}

}  // namespace
}  // namespace olm
