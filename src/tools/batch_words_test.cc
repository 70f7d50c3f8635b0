// The word splitter of olm batch scripts.
#include "tools/batch_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olm {
namespace {

// One parameter case. The name becomes the test's name, so each one must be unique and usable as a
// test name. When error is set, words is expected empty, because SplitBatchLine clears the words
// it has gathered before it reports an unclosed quote.
struct WordsCase {
  const char* name;
  std::string line;
  std::vector<std::string> words;
  std::string error;
};

class BatchWordsTest : public testing::TestWithParam<WordsCase> {};

// Both fields are compared in every case, so a line that splits cleanly must also leave error
// empty.
TEST_P(BatchWordsTest, Splits) {
  const WordsCase& c = GetParam();
  BatchLine got = SplitBatchLine(c.line);
  EXPECT_EQ(got.words, c.words);
  EXPECT_EQ(got.error, c.error);
}

// The last argument names each test after its case. Worked trace for BackslashesKept: "b\'c'"
// gives the plain characters b and \, then the quoted c, so the word is "b\c". CodePageBytesKept
// holds because only blank, tab and the two quote characters are special; every other byte passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchWordsTest,
    testing::Values(
        WordsCase{"Empty", "", {}, ""}, WordsCase{"OnlyBlanksAndTabs", " \t \t", {}, ""},
        WordsCase{"BlanksAndTabsSeparate",
                  "\tquery  C:\\FileLoc\t \tSTATUS ",
                  {"query", "C:\\FileLoc", "STATUS"},
                  ""},
        WordsCase{"Comment", "# set C:\\x k v", {}, ""},
        WordsCase{"CommentAfterBlanks", " \t# a note", {}, ""},
        WordsCase{"HashInsideLineIsText", "set C:\\x #k a#b", {"set", "C:\\x", "#k", "a#b"}, ""},
        WordsCase{"QuotedHashStartsNoComment", "'#' x", {"#", "x"}, ""},
        WordsCase{"SingleQuotesGroup",
                  "set 'C:\\Shop\\My Prices' 'red apple'",
                  {"set", "C:\\Shop\\My Prices", "red apple"},
                  ""},
        WordsCase{"DoubleQuotesGroup", "find db \"a  b\tc\"", {"find", "db", "a  b\tc"}, ""},
        WordsCase{"OtherQuoteIsOrdinaryInside",
                  "x \"it's\" 'say \"hi\"'",
                  {"x", "it's", "say \"hi\""},
                  ""},
        WordsCase{"EmptyWords", "set db k '' \"\"", {"set", "db", "k", "", ""}, ""},
        WordsCase{"QuotesJoinWithText", "a'b c'd \"\"e f\"\"", {"ab cd", "e", "f"}, ""},
        WordsCase{"BackslashesKept",
                  "query C:\\FileLoc!\\ \"C:\\a\\\" b\\'c'",
                  {"query", "C:\\FileLoc!\\", "C:\\a\\", "b\\c"},
                  ""},
        WordsCase{"UnclosedSingleQuote", "set db 'k v", {}, "unclosed ' quote"},
        WordsCase{"UnclosedDoubleQuote", "set \"db k 'v'", {}, "unclosed \" quote"},
        WordsCase{"CodePageBytesKept",
                  "set db \xe8\x9a 'x\xff'",
                  {"set", "db", "\xe8\x9a", "x\xff"},
                  ""}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olm
