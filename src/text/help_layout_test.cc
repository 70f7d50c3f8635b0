// Help layout: lines never pass the width, words are never cut, terms stand in a column.
#include "text/help_layout.h"

#include <gtest/gtest.h>

#include <sstream>

namespace olm {
namespace {

// Each case is a text, a width, an indent, a used count and the expected fill. The cases cover
// wrapping with indent, a first line partly used, collapsed blanks, a word longer than the width,
// and an empty text.
TEST(HelpLayoutTest, FillsWordsIntoTheWidth) {
  struct Case {
    std::string text;
    size_t width, indent, used;
    std::string out;
  };
  const Case cases[] = {
      {"one two three", 80, 0, 0, "one two three"},
      {"one two three", 7, 2, 0, "one two\n  three"},
      {"one two three", 9, 4, 5, "one\n    two\n    three"},
      {"  spaced   out  ", 80, 0, 0, "spaced out"},
      {"averyveryverylongword x", 8, 0, 0, "averyveryverylongword\nx"},
      {"", 80, 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillText(c.text, c.width, c.indent, c.used), c.out) << c.text;
  }
  EXPECT_EQ(HelpWidth(0), 80u);
  EXPECT_EQ(HelpWidth(132), 132u);
  EXPECT_EQ(HelpWidth(10), 40u);
}

// The two items cover both branches of AppendHelpItems. One is a short term whose text wraps. The
// other is a term too long for the column, so its text starts on a line padded to kHelpColumn.
TEST(HelpLayoutTest, TermsAndTextsStayInsideTheWidth) {
  const HelpItem items[] = {
      {"--short", "a text long enough to need more than one line at a width of fifty"},
      {"a usage far too long for the column of terms, with words", "its text"},
  };
  std::string out;
  AppendHelpItems(&out, items, 50);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 50u) << line;
  // "  --short" is 9 columns, so kHelpColumn - 9 blanks bring its text to column 30.
  EXPECT_TRUE(out.starts_with("  --short" + std::string(kHelpColumn - 9, ' ') + "a text"));
  EXPECT_NE(out.find("\n" + std::string(kHelpColumn, ' ') + "its text\n"), std::string::npos);
}

}  // namespace
}  // namespace olm
