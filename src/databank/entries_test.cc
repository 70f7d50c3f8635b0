/*
 * Tests for four Data lookups, each run against files the StoreTest fixture writes. FindEntry is
 * checked through a table of cases for which line's key it returns, and is also checked through
 * its I/O log lines. The other tests cover RemoveEntry, NumberAfterLetters and FreeNumberedPath.
 */
#include <gtest/gtest.h>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\People";

// name becomes the test's name suffix, file is the databank's whole text, and key is the expected
// answer, empty when no line matches.
struct FindCase {
  const char* name;
  const char* file;
  const char* text;
  const char* key;
};

class FindEntryTest : public StoreTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindEntryTest, GivesTheKeyOfTheLastMatchingLine) {
  WriteFile(kDb, GetParam().file);
  EXPECT_EQ(data_.FindEntry(kDb, GetParam().text), GetParam().key);
}

// The cases match on the value part only, ignoring case, with the search text trimmed first. When
// several lines match, the last one wins, and an empty or blank text matches every non-empty
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindEntryTest,
    testing::Values(
        FindCase{"LaterMatchWins", "Name=Anna\r\nFriend = anna maria\r\n", "ANNA", "Friend"},
        FindCase{"KeyPartDoesNotMatch", "Anna=x\r\n", "anna", ""},
        FindCase{"LineWithoutEqualsNeverMatches", "Name=Anna\r\nAnna\r\n", "anna", "Name"},
        FindCase{"SearchTextIsTrimmed", "Name=Anna\r\n", " anna ", "Name"},
        FindCase{"EmptyTextMatchesNonEmptyValues", "a=1\r\nb=2\r\nc=\r\n", "", "b"},
        FindCase{"BlankTextMatchesNonEmptyValues", "a=1\r\nc=\r\n", "   ", "a"},
        FindCase{"BlankValuePartIsNotEmpty", "a= \r\nb=\r\n", "", "a"},
        FindCase{"LinuxLineEnds", "a=x\nb=y\n", "X", "a"}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// A databank that is missing logs serial 0 and an empty answer. The log keeps the search text
// untrimmed, as in " x".
TEST_F(StoreTest, FindEntryOfMissingDatabankLogsFileNumberZero) {
  StartLog();
  EXPECT_EQ(data_.FindEntry("C:\\Nowhere", "x"), "");
  WriteFile(kDb, "a=x\r\n");
  EXPECT_EQ(data_.FindEntry(kDb, " x"), "a");
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Database C:\\Nowhere serial 0 FindEntry [x] ==>> []",
                                      "Database C:\\People serial 1 FindEntry [ x] ==>> [a]"}));
}

// Keys match trimmed and ignoring case, so "K = 3" goes along with "k=1".
TEST_F(StoreTest, RemoveEntryRemovesEveryLineOfTheKey) {
  WriteFile(kDb, "k=1\r\na=2\r\nK = 3\r\n");
  StartLog();
  data_.RemoveEntry(kDb, "k");
  EXPECT_EQ(ReadFile(kDb), "a=2\r\n");
  EXPECT_EQ(LogMessages().front(), "Database C:\\People serial 0 RemoveEntry [k]");
}

// A fraction rounds half to even (2.5 to 2, 3.5 to 4), an exponent is read, and a number past the
// int32_t range gives 0.
TEST(NumberAfterLetters, ReadsTheNumberBehindTheLetters) {
  struct {
    const char* text;
    int32_t number;
  } cases[] = {
      {"Item12", 12},
      {"Item 12", 12},
      {"7up", 7},
      {"Item", 0},
      {"", 0},
      {"X2.5", 2},
      {"X3.5", 4},
      {"A-5", -5},
      {"Q 1e2x", 100},
      {"Key.7", 1},
      {"Key.5", 0},
      {"Key 2147483647", 2147483647},
      {"Key 2147483648", 0},
      {"Key99999999999999999999", 0},
      {"\xc8\x61j9", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(Data::NumberAfterLetters(c.text), c.number) << c.text;
}

// Both calls give the lowest number without a file, whether or not the folder ends in a backslash.
TEST_F(StoreTest, FreeNumberedPathGivesTheFirstFreeNumber) {
  EXPECT_OK(env_.CreateFolder("C:\\Spool"));
  EXPECT_EQ(data_.FreeNumberedPath("C:\\Spool"), "C:\\Spool\\1");
  EXPECT_OK(env_.AppendFile("C:\\Spool\\1", ""));
  EXPECT_OK(env_.AppendFile("C:\\Spool\\2", ""));
  EXPECT_OK(env_.AppendFile("C:\\Spool\\4", ""));
  EXPECT_EQ(data_.FreeNumberedPath("C:\\Spool\\"), "C:\\Spool\\3");
}

}  // namespace
}  // namespace olm
