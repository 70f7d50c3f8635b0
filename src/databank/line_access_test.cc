// Tests of line access: lines by number, the line count, and their two caches.
#include <random>
#include <string>
#include <vector>

#include "support/expect_ok.h"
#include "support/store_fixture.h"
#include "text/line_reader.h"

namespace olm {
namespace {

constexpr char kDb[] = "C:\\Data\\lines";

// Arrange clears every cache before it writes, so that an answer cached from an earlier case under
// the same name cannot answer for this case's content.
class LineAccessTest : public StoreTest {
 protected:
  void Arrange(const std::string& contents) {
    data_.ClearAllCaches();
    WriteFile(kDb, contents);
  }
  // A slot counts as filled when its databank name is not empty. Both the line cache and the
  // line-count cache must be free of filled slots.
  bool LineCachesEmpty() {
    for (const LineSlot& slot : data_.caches().line.slots()) {
      if (!slot.databank.empty()) return false;
    }
    for (const LineCountSlot& slot : data_.caches().line_count.slots()) {
      if (!slot.databank.empty()) return false;
    }
    return true;
  }
};

TEST_F(LineAccessTest, QueryByLineNumberGivesTheEntryOfThatLine) {
  constexpr char kMixed[] = "a=1\r\n\r\nb = 2\r\n";
  struct Case {
    const char* contents;
    int32_t line;
    LineEntry expected;
  } cases[] = {
      {kMixed, 1, {"a", "1"}},
      {kMixed, 2, {}},  // an empty line
      {kMixed, 3, {"b", "2"}},
      {kMixed, 4, {}},
      {kMixed, 0, {}},
      {kMixed, -1, {}},
      {"a=1\r\nNote\r\nb=2\r\n", 2, {}},  // no "=": never an entry
      {"=x\r\n", 1, {"", "x"}},
      {" k = a = b \r\n", 1, {"k", "a = b"}},
      {"a=1\r\nb=2", 2, {"b", "2"}},  // no final line end
      {"a=1\nb=2\n", 2, {"b", "2"}},  // lone LF ends a line
      {"a=1\rb=2\r", 2, {"b", "2"}},  // lone CR too
      {"a=1\n\r\nb=2\r\n", 3, {"b", "2"}},
  };
  for (const Case& c : cases) {
    // The trace shows the printed content and the line number, so a failing case can be told apart
    // from the others.
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(std::string(c.contents)) << " line " << c.line);
    Arrange(c.contents);
    EXPECT_EQ(data_.QueryByLineNumber(kDb, c.line), c.expected);
  }
}

// Only the last line is dropped, and only when it is empty. "\r\n\r\n" reads as two empty lines,
// so the count is 1. "\n" reads as one empty line, so the count is 0. "a=1\r\nb=2\r\n\r\n" reads
// as a, b and an empty line, so the count is 2.
TEST_F(LineAccessTest, NumberOfLinesLeavesOutAFinalEmptyLine) {
  struct Case {
    const char* contents;
    int32_t count;
  } cases[] = {
      {"a=1\r\n\r\nb = 2\r\n", 3},
      {"a=1\r\nb=2\r\n\r\n", 2},
      {"a=1\r\nb=2", 2},
      {"a\nb\n\n", 2},
      {"a\rb\r", 2},
      {"\r\n\r\n", 1},
      {"\n", 0},
      {"x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.contents)));
    Arrange(c.contents);
    EXPECT_EQ(data_.NumberOfLines(kDb), c.count);
  }
}

TEST_F(LineAccessTest, NumberOfLinesAgreesWithTheLineReaderOnEveryMixOfLineEnds) {
  // The count must be what QueryByLineNumber's reading sees: the reader's lines less a
  // final empty one. Every text of up to six characters from "a", CR and LF, and longer
  // random ones (a fixed seed) that span many blocks of the counter.
  std::vector<std::string> texts;
  const char alphabet[] = {'a', '\r', '\n'};
  // This covers every text of each length: 3, 9, 27, 81, 243 and 729 of them, 1092 in all.
  for (int length = 1; length <= 6; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= 3;
    for (int code = 0; code < combinations; ++code) {
      std::string text;
      // code is read as base-3 digits, least significant first. For example, length 2 and code 5
      // give 5 % 3 = 2 ('\n'), then 1 ('\r'), so the text is "\n\r".
      for (int i = 0, rest = code; i < length; ++i, rest /= 3) text += alphabet[rest % 3];
      texts.push_back(text);
    }
  }
  // The fixed seed keeps the random texts the same on every run. The lengths run from 127 to 526
  // characters.
  std::mt19937 random(7);
  for (int k = 0; k < 200; ++k) {
    std::string text(127 + random() % 400, 'a');
    for (char& c : text) c = alphabet[random() % 3];
    texts.push_back(text);
  }
  data_.set_cache_switch(true);  // many files of equal length in a row
  for (const std::string& text : texts) {
    LineReader reader(text, LineEnds::kDatabank);
    Line line;
    // lines counts every line the reader yields, while last_empty ends up describing only the
    // final line.
    int32_t lines = 0;
    bool last_empty = false;
    while (reader.Next(&line)) ++lines, last_empty = line.text.empty();
    WriteFile(kDb, text);
    // ASSERT stops at the first text that disagrees, rather than reporting hundreds of failures.
    ASSERT_EQ(data_.NumberOfLines(kDb), lines - (last_empty ? 1 : 0))
        << testing::PrintToString(text);
  }
}

TEST_F(LineAccessTest, NoFileOrAnEmptyOneGivesNothingAndCachesNothing) {
  StartLog();
  // The three names are a file that does not exist, a name ending in a backslash, and an empty
  // name.
  for (const char* name : {"C:\\Data\\none", "C:\\Data\\", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(data_.NumberOfLines(name), 0);
    EXPECT_EQ(data_.QueryByLineNumber(name, 1), LineEntry{});
  }
  WriteFile(kDb, "");
  EXPECT_EQ(data_.NumberOfLines(kDb), 0);
  EXPECT_EQ(data_.QueryByLineNumber(kDb, 1), LineEntry{});
  EXPECT_TRUE(LineCachesEmpty());
  // None of these cases writes a log line.
  EXPECT_EQ(LogMessages(), std::vector<std::string>{});
}

TEST_F(LineAccessTest, AskingTwiceReadsTheFileOnce) {
  WriteFile(kDb, "a=1\r\n\r\nb = 2\r\n");
  StartLog();
  EXPECT_EQ(data_.QueryByLineNumber(kDb, 3), (LineEntry{"b", "2"}));
  EXPECT_EQ(data_.QueryByLineNumber(kDb, 3), (LineEntry{"b", "2"}));
  EXPECT_EQ(data_.NumberOfLines(kDb), 3);
  EXPECT_EQ(data_.NumberOfLines(kDb), 3);
  // The first query reads the file, as serial 1. The second is served from the line cache, whose
  // log shows the line untrimmed. The count reads once, and its cached second answer logs nothing.
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{
                "Database C:\\Data\\lines serial 1 QueryByLineNumber [3] ==>> [b=2]",
                "Database C:\\Data\\lines Query by linenumber [3] ==>> DeCached [b = 2]",
                "Database C:\\Data\\lines serial 1(number of lines) ==>> [3]",
            }));
}

TEST_F(LineAccessTest, ALookupPastTheEndAlsoAnswersTheCount) {
  WriteFile(kDb, "a=1\r\nb=2\r\n\r\n");
  StartLog();
  EXPECT_EQ(data_.QueryByLineNumber(kDb, 9), LineEntry{});
  EXPECT_EQ(data_.NumberOfLines(kDb), 2);
  // The lookup past the end reads the whole file and so also settles the count: NumberOfLines then
  // logs nothing, with no read of its own.
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "Database C:\\Data\\lines serial 1 QueryByLineNumber [9] ==>> [=]",
                           }));
}

TEST_F(LineAccessTest, AChangedFileIsReadAgain) {
  WriteFile(kDb, "a=1\r\nb=2\r\n");
  EXPECT_EQ(data_.NumberOfLines(kDb), 2);
  EXPECT_EQ(data_.QueryByLineNumber(kDb, 3), LineEntry{});
  EXPECT_OK(env_.AppendFile(kDb, "c=3\r\n"));
  StartLog();
  EXPECT_EQ(data_.NumberOfLines(kDb), 3);
  EXPECT_EQ(data_.QueryByLineNumber(kDb, 3), (LineEntry{"c", "3"}));
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "Database C:\\Data\\lines serial 1(number of lines) ==>> [3]",
                               "Database C:\\Data\\lines serial 1 QueryByLineNumber [3] ==>> [c=3]",
                           }));
}

TEST_F(LineAccessTest, TheCacheSwitchMakesEveryCallRead) {
  WriteFile(kDb, "a=1\r\n");
  data_.set_cache_switch(true);
  StartLog();
  for (int i = 0; i < 2; ++i) {
    data_.QueryByLineNumber(kDb, 1);
    data_.NumberOfLines(kDb);
  }
  // Four log lines mean that each of the four calls read the file, and nothing is left in either
  // cache.
  EXPECT_EQ(LogMessages().size(), 4u);
  EXPECT_TRUE(LineCachesEmpty());
}

TEST_F(LineAccessTest, CachedAnswersAreKeptPerNameAsPassed) {
  // The caches compare the name exactly; another spelling of the same file reads again.
  WriteFile(kDb, "a=1\r\n");
  StartLog();
  data_.QueryByLineNumber(kDb, 1);
  data_.QueryByLineNumber("c:\\data\\LINES", 1);
  const std::vector<std::string> log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  // The second spelling is read again and logged under the name exactly as it was passed.
  EXPECT_EQ(log[1], "Database c:\\data\\LINES serial 1 QueryByLineNumber [1] ==>> [a=1]");
}

}  // namespace
}  // namespace olm
