// Tests of splitting command lines by the Windows rules.
#include "text/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olm {
namespace {

// A command line and the words it must split into, in order; an empty or all-blank line gives no
// words at all.
struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> words;
};

class CommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineTest, Splits) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words) << c.line;
}

// Backslashes count only before a quote. Two backslashes and a quote give one backslash, and the
// quote opens a group, so "b c" joins the word: a\b c. Three backslashes and a quote give one
// backslash and a literal quote. A doubled quote inside quotes is a literal quote; outside quotes
// it opens and closes at once and adds nothing. Bytes above 0x7F are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t  ", {}},
        SplitCase{"BlanksAndTabsSeparate",
                  "  C:\\OLM\\Mendwell.exe\t/a  b ",
                  {"C:\\OLM\\Mendwell.exe", "/a", "b"}},
        SplitCase{"QuotesGroup",
                  "\"C:\\Program Files\\App\\app.exe\" x",
                  {"C:\\Program Files\\App\\app.exe", "x"}},
        SplitCase{"QuotesInsideAWord", "a\"b c\"d e", {"ab cd", "e"}},
        SplitCase{"EmptyQuotedWord", "a \"\" b", {"a", "", "b"}},
        SplitCase{"LoneEmptyQuotedWord", "\"\"", {""}},
        SplitCase{"UnclosedQuoteRunsToEnd", "a \"b c", {"a", "b c"}},
        SplitCase{"BackslashesNotBeforeQuoteLiteral", "a\\\\b\\ c\\", {"a\\\\b\\", "c\\"}},
        SplitCase{"EvenBackslashesThenQuoteGroups", "a\\\\\"b c\"", {"a\\b c"}},
        SplitCase{"OddBackslashesThenQuoteLiteral", "a\\\"b c", {"a\"b", "c"}},
        SplitCase{"ThreeBackslashesThenQuote", "a\\\\\\\"b", {"a\\\"b"}},
        SplitCase{"QuotedTrailingBackslashes", "\"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},
        SplitCase{"DoubledQuoteInsideQuotesIsLiteral", "\"a\"\"b c\" d", {"a\"b c", "d"}},
        SplitCase{"DoubledQuoteOutsideQuotesIsEmpty", "a\"\"b", {"ab"}},
        SplitCase{"TripleQuote", "\"\"\"a\"\"\" b", {"\"a\"", "b"}},
        SplitCase{"HighBytesKept", "\xE9t\xE9 x", {"\xE9t\xE9", "x"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olm
