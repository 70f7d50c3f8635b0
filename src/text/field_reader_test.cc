// Tests of the comma-delimited field reader that the keyword scan walks databanks with.
#include "text/field_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olm {
namespace {

// An input buffer and the fields expected from it, in order, as copies.
struct FieldCase {
  const char* name;
  std::string input;
  std::vector<std::string> fields;
};

// Collects every field the reader gives, and checks along the way that each non-empty field lies
// inside the input buffer.
std::vector<std::string> AllFields(std::string_view input) {
  FieldReader reader(input);
  std::vector<std::string> fields;
  std::string_view field;
  while (reader.Next(&field)) {
    // Every field is a view into the buffer, never a copy.
    EXPECT_TRUE(field.empty() || (field.data() >= input.data() &&
                                  field.data() + field.size() <= input.data() + input.size()));
    // The view is copied into a string here so that the result can be compared with the expected
    // strings.
    fields.emplace_back(field);
  }
  // After the first false, Next must keep returning false, because pos_ has been moved past the
  // end.
  EXPECT_FALSE(reader.Next(&field)) << "the end stays the end";
  return fields;
}

class FieldReaderTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldReaderTest, SplitsFields) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(AllFields(c.input), c.fields);
}

// Only CR LF counts as a single line end, so "a\n\rb" gives an empty field between two line ends.
// A comma at the end of the buffer adds one empty field, so ",," gives three. The long case has
// fields of more than eight bytes, so the word-at-a-time scan crosses word boundaries.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldReaderTest,
    testing::Values(FieldCase{"Empty", "", {}},
                    FieldCase{"DatabankLineWithCommas", "Key=a, b, c\r\n", {"Key=a", "b", "c"}},
                    FieldCase{"OneFieldPerLine", "a=1\r\nb=2\r\n", {"a=1", "b=2"}},
                    FieldCase{"LoneLfEndsLine", "a=1\nb=2\n", {"a=1", "b=2"}},
                    FieldCase{"LoneCrEndsLine", "a=1\rb=2\r", {"a=1", "b=2"}},
                    FieldCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
                    FieldCase{"NoFinalLineEnd", "a=1\r\nb=2", {"a=1", "b=2"}},
                    FieldCase{"LeadingAndTrailingBlanksGo", "  a b  ,   c   \r\n", {"a b", "c"}},
                    FieldCase{"TabsAreOrdinary", "\ta\t, \tb\r\n", {"\ta\t", "\tb"}},
                    FieldCase{"QuotedFieldKeepsCommasAndBlanks", "\" a, b \",c", {" a, b ", "c"}},
                    FieldCase{"BlanksBeforeQuote", "x,   \"q\"\r\n", {"x", "q"}},
                    FieldCase{"TextAfterClosingQuoteSkipped", "\"ab\"cd, e\r\nf", {"ab", "e", "f"}},
                    FieldCase{"TextAfterClosingQuoteToLineEnd", "\"ab\" junk\r\nf", {"ab", "f"}},
                    FieldCase{"QuotedFieldSpansLineEnds", "\"a\r\nb\",c", {"a\r\nb", "c"}},
                    FieldCase{"UnclosedQuoteRunsToEnd", "x,\"abc\r\n", {"x", "abc\r\n"}},
                    FieldCase{"EmptyQuotedField", "\"\",a", {"", "a"}},
                    FieldCase{"QuoteInsideUnquotedField", "say \"hi\", ok", {"say \"hi\"", "ok"}},
                    FieldCase{"EmptyLineIsOneEmptyField", "a\r\n\r\nb\r\n", {"a", "", "b"}},
                    FieldCase{"BlankLineIsOneEmptyField", "a\r\n   \r\nb", {"a", "", "b"}},
                    FieldCase{"CommaAtLineEnd", "a,\r\nb", {"a", "", "b"}},
                    FieldCase{"CommaAtBufferEnd", "a,", {"a", ""}},
                    FieldCase{"EmptyFieldsBetweenCommas", ",,", {"", "", ""}},
                    FieldCase{"LongFieldsCrossWordBoundaries",
                              "Abcdefghijklmnopqrstuvwxyz=0123456789,ABCDEFGHIJKLMNOPQRSTUVW\r\nxy",
                              {"Abcdefghijklmnopqrstuvwxyz=0123456789", "ABCDEFGHIJKLMNOPQRSTUVW",
                               "xy"}}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The fast scan looks at eight bytes at a time: a delimiter at every position of a long
// field must be found exactly where it is.
TEST(FieldReaderScan, FindsDelimiterAtEveryOffset) {
  // Each delimiter is placed at each of 40 positions in a field of 40 x's, so the scan meets it at
  // every offset within an eight-byte word and in the byte-by-byte tail.
  for (char delimiter : {',', '\r', '\n'}) {
    for (size_t at = 0; at < 40; ++at) {
      std::string input(40, 'x');
      input[at] = delimiter;
      std::vector<std::string> fields = AllFields(input);
      ASSERT_GE(fields.size(), 1u);
      EXPECT_EQ(fields[0], std::string(at, 'x')) << "delimiter " << int(delimiter) << " at " << at;
      // After the delimiter, 39 - at x's remain. When none remain, a comma still yields a final
      // empty field, but a line end yields nothing more, so the last field is the first one: with
      // at 39 and '\n' both are 39 x's.
      size_t rest = 40 - at - 1;
      EXPECT_EQ(fields.back(),
                rest > 0 || delimiter == ',' ? std::string(rest, 'x') : std::string(at, 'x'));
    }
  }
}

}  // namespace
}  // namespace olm
