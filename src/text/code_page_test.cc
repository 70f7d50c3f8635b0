// Tests of the code pages: UTF-8 conversion both ways, the pages' own upper case, and the
// case-insensitive comparison and search built on it.
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace olm {
namespace {

using Id = CodePage::Id;

// One conversion case: the same text as code-page bytes and as UTF-8, with a name that the lambda
// at the end of the instantiation turns into the test's name suffix.
struct TextCase {
  const char* name;
  Id page;
  std::string in_page;  // bytes in the code page
  std::string utf8;
};

class ConversionTest : public testing::TestWithParam<TextCase> {};

// Both directions are checked on the same pair, so a case passes only when ToUtf8 and FromUtf8
// agree on every character of it, not just when one direction is right.
TEST_P(ConversionTest, ConvertsBothWays) {
  const TextCase& c = GetParam();
  CodePage cp(c.page);
  EXPECT_EQ(cp.ToUtf8(c.in_page), c.utf8);
  EXPECT_EQ(cp.FromUtf8(c.utf8), c.in_page);
}

// ASCII must pass through unchanged both ways; the other cases use bytes at 0x80 and above in each
// page, whose UTF-8 forms take two or three bytes, so the output length differs from the input
// length.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    testing::Values(
        TextCase{"Ascii", Id::k1250, "C:\\FileLoc = 1~", "C:\\FileLoc = 1~"},
        TextCase{"CzechLower", Id::k1250,
                 "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
                 "belsk\xE9 \xF3"
                 "dy",
                 "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD "
                 "k\xC5\xAF\xC5\x88 \xC3\xBAp\xC4\x9Bl \xC4\x8F\xC3\xA1"
                 "belsk\xC3\xA9 \xC3\xB3"
                 "dy"},
        TextCase{"PolishUpper", Id::k1250, "ZA\xAF\xD3\xA3\xC6 G\xCA\x8CL\xA5 JA\x8F\xD1",
                 "ZA\xC5\xBB\xC3\x93\xC5\x81\xC4\x86 G\xC4\x98\xC5\x9AL\xC4\x84 "
                 "JA\xC5\xB9\xC5\x83"},
        TextCase{"Symbols1250", Id::k1250, "\x80\x84\x89\xA1\xA2\xB2\xBD\xFF",
                 "\xE2\x82\xAC\xE2\x80\x9E\xE2\x80\xB0\xCB\x87\xCB\x98\xCB\x9B\xCB\x9D\xCB\x99"},
        TextCase{"WesternLetters", Id::k1252,
                 "Ma\xF1"
                 "ana \x8Cuvre \x9F \xE9",
                 "Ma\xC3\xB1"
                 "ana \xC5\x92uvre \xC5\xB8 \xC3\xA9"},
        TextCase{"Symbols1252", Id::k1252, "\x80\x83\x88\x98\x99\xA0\xFF",
                 "\xE2\x82\xAC\xC6\x92\xCB\x86\xCB\x9C\xE2\x84\xA2\xC2\xA0\xC3\xBF"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The two lists of the same bytes are compared as a set after the loop: a round trip alone would
// not catch two bytes that share one UTF-8 form.
TEST(CodePageTest, EveryByteSurvivesTheRoundTrip) {
  for (Id id : {Id::k1250, Id::k1252}) {
    CodePage cp(id);
    std::set<std::string> names;
    // The loop covers bytes 1 to 255, which is 255 one-byte strings; byte 0 is not part of this
    // check.
    for (int b = 1; b < 256; ++b) {
      std::string byte(1, static_cast<char>(b));
      std::string utf8 = cp.ToUtf8(byte);
      EXPECT_EQ(cp.FromUtf8(utf8), byte) << "page " << static_cast<int>(id) << " byte " << b;
      names.insert(utf8);
    }
    // 255 distinct UTF-8 strings for 255 bytes shows that no two bytes convert to the same text,
    // so ToUtf8 is one-to-one on single bytes.
    EXPECT_EQ(names.size(), 255u) << "every byte names a character of its own";
  }
}

// Five bytes per page that the page leaves undefined; each must convert to the C1 control of the
// same number, convert back, and be left alone by Upper.
TEST(CodePageTest, UndefinedBytesBecomeTheirC1Controls) {
  struct {
    Id page;
    std::vector<int> undefined;
  } pages[] = {{Id::k1250, {0x81, 0x83, 0x88, 0x90, 0x98}},
               {Id::k1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D}}};
  for (const auto& p : pages) {
    CodePage cp(p.page);
    for (int b : p.undefined) {
      const std::string byte(1, static_cast<char>(b));
      // In UTF-8, code points 0x80 to 0xBF take two bytes, 0xC2 and then the code point's own
      // value; for example 0x9D becomes C2 9D.
      const std::string c1 = {'\xC2', static_cast<char>(b)};  // U+0080 + (b - 0x80)
      EXPECT_EQ(cp.ToUtf8(byte), c1) << "byte " << b;
      EXPECT_EQ(cp.FromUtf8(c1), byte) << "byte " << b;
      EXPECT_EQ(cp.Upper(byte), byte);
    }
    // The replacement character has no place in either page.
    EXPECT_EQ(cp.FromUtf8("\xEF\xBF\xBD"), "?");
  }
}

// A UTF-8 input and the code-page bytes expected from it; only this one direction is tested, since
// a '?' cannot convert back to what it replaced.
struct FromUtf8Case {
  const char* name;
  Id page;
  std::string utf8;
  std::string expected;
};

class FromUtf8Test : public testing::TestWithParam<FromUtf8Case> {};

TEST_P(FromUtf8Test, ReplacesWhatThePageCannotHold) {
  const FromUtf8Case& c = GetParam();
  EXPECT_EQ(CodePage(c.page).FromUtf8(c.utf8), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FromUtf8Test,
    testing::Values(FromUtf8Case{"GreekOmega", Id::k1250, "a\xCE\xA9z", "a?z"},
                    FromUtf8Case{"CzechInWestern", Id::k1252,
                                 "\xC4\x8C"
                                 "aj",
                                 "?aj"},
                    FromUtf8Case{"GraveInCentral", Id::k1250, "\xC3\xA8\xC3\xA9", "?\xE9"},
                    FromUtf8Case{"FourByteCharacter", Id::k1252, "x\xF0\x9F\x98\x80y", "x?y"},
                    FromUtf8Case{"LoneLeadByte", Id::k1250, "a\xC3", "a?"},
                    FromUtf8Case{"LeadThenAscii", Id::k1250, "a\xC3(b", "a?(b"},
                    FromUtf8Case{"TruncatedThreeBytes", Id::k1252,
                                 "\xE2\x82"
                                 "A",
                                 "?A"},
                    FromUtf8Case{"StrayContinuation", Id::k1250, "\x80x", "?x"},
                    FromUtf8Case{"OverlongSlash", Id::k1250, "\xC0\xAF", "??"},
                    FromUtf8Case{"OverlongThreeBytes", Id::k1252, "\xE0\x80\xAF", "???"},
                    FromUtf8Case{"Surrogate", Id::k1250, "\xED\xA0\x80", "???"},
                    FromUtf8Case{"BeyondUnicode", Id::k1252, "\xF4\x90\x80\x80", "????"},
                    FromUtf8Case{"InvalidLeadBytes", Id::k1250, "\xF8\xFF", "??"}),
    [](const testing::TestParamInfo<FromUtf8Case>& info) { return std::string(info.param.name); });

// A text and its upper case in one page; the two strings have the same length, because the test
// below compares them byte by byte.
struct UpperCase {
  const char* name;
  Id page;
  std::string text;
  std::string upper;
};

class UpperTest : public testing::TestWithParam<UpperCase> {};

// The string, in-place and single-byte forms of upper-casing must all give the same bytes.
TEST_P(UpperTest, UsesThePagesOwnLetters) {
  const UpperCase& c = GetParam();
  CodePage cp(c.page);
  EXPECT_EQ(cp.Upper(c.text), c.upper);
  std::string in_place = c.text;
  cp.UpperInPlace(in_place);
  EXPECT_EQ(in_place, c.upper);
  // Indexing c.upper[i] by the position in c.text relies on upper-casing never changing the
  // length.
  for (size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(cp.Upper(c.text[i]), c.upper[i]);
}

// ASCII letters change while the punctuation next to them in ASCII does not; the StaysIn cases
// list bytes with no capital in the page, and each must map to itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpperTest,
    testing::Values(
        UpperCase{"Ascii", Id::k1250, "abc xyz ABC 09 {|}~`@[", "ABC XYZ ABC 09 {|}~`@["},
        UpperCase{"Czech", Id::k1250,
                  "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
                  "belsk\xE9 \xF3"
                  "dy",
                  "P\xD8\xCDLI\x8A \x8ELU\x8DOU\xC8K\xDD K\xD9\xD2 \xDAP\xCCL \xCF\xC1"
                  "BELSK\xC9 \xD3"
                  "DY"},
        UpperCase{"Polish", Id::k1250, "za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1",
                  "ZA\xAF\xD3\xA3\xC6 G\xCA\x8CL\xA5 JA\x8F\xD1"},
        UpperCase{"SlovakRomanianHungarian", Id::k1250,
                  "\xBE\xE0\xE5\xE3\xF5\xFB\xFE\xBA\x9F\xE2\xEE",
                  "\xBC\xC0\xC5\xC3\xD5\xDB\xDE\xAA\x8F\xC2\xCE"},
        // Sharp s, micro sign, division sign, dot above, undefined bytes, symbols.
        UpperCase{"StaysIn1250", Id::k1250, "\xDF\xB5\xF7\xFF\x81\x98\x80\xA7\xB0",
                  "\xDF\xB5\xF7\xFF\x81\x98\x80\xA7\xB0"},
        UpperCase{"Western", Id::k1252,
                  "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2"
                  "\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD\xFE\x9A\x9C\x9E\xFF",
                  "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2"
                  "\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE\x8A\x8C\x8E\x9F"},
        // Sharp s, micro sign, division sign, f with hook, ordinal indicators.
        UpperCase{"StaysIn1252", Id::k1252, "\xDF\xB5\xF7\x83\xAA\xBA\x81",
                  "\xDF\xB5\xF7\x83\xAA\xBA\x81"}),
    [](const testing::TestParamInfo<UpperCase>& info) { return std::string(info.param.name); });

// Counts over all 256 bytes how many Upper changes: 66 in 1250 and 60 in 1252. Also checks that
// upper-casing a byte a second time changes nothing.
TEST(CodePageTest, OnlyLowerCaseLettersChangeAndUpperCaseIsStable) {
  // a-z plus the 40 (1250) or 34 (1252) small letters that have a capital in the page.
  struct {
    Id page;
    int changed;
  } pages[] = {{Id::k1250, 26 + 40}, {Id::k1252, 26 + 34}};
  for (const auto& p : pages) {
    CodePage cp(p.page);
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      changed += cp.Upper(c) != c;
      // Idempotence: a capital or a case-less byte must map to itself, so no byte's capital has a
      // further capital.
      EXPECT_EQ(cp.Upper(cp.Upper(c)), cp.Upper(c)) << "byte " << b;
    }
    EXPECT_EQ(changed, p.changed);
  }
}

// Only the exact text "1252" selects Windows-1252; "1250", the empty string and any other text all
// give 1250.
TEST(CodePageTest, FromSettingChoosesThePage) {
  EXPECT_EQ(CodePage::FromSetting("1252").id(), Id::k1252);
  EXPECT_EQ(CodePage::FromSetting("1250").id(), Id::k1250);
  EXPECT_EQ(CodePage::FromSetting("").id(), Id::k1250);
  EXPECT_EQ(CodePage::FromSetting("utf-8").id(), Id::k1250);
}

// The comparison goes byte by byte through the page's upper case, so strings of different lengths
// never match: "abc" against "ab" fails, and so does one byte against a two-letter spelling
// ("SS").
TEST(CodePageTest, EqualsIgnoreCase) {
  CodePage cp(Id::k1250);
  EXPECT_TRUE(
      cp.EqualsIgnoreCase("\xC8"
                          "aj",
                          "\xE8"
                          "AJ"));
  EXPECT_TRUE(cp.EqualsIgnoreCase("", ""));
  EXPECT_FALSE(cp.EqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(cp.EqualsIgnoreCase("a", "ab"));
  EXPECT_FALSE(cp.EqualsIgnoreCase("\xDF", "SS"));
  EXPECT_FALSE(cp.EqualsIgnoreCase("\xE8", "\xE9"));  // c-caron is not e-acute
  // 0x9F is z-acute in 1250 but Y-diaeresis in 1252.
  EXPECT_TRUE(cp.EqualsIgnoreCase("\x9F", "\x8F"));
  // The same bytes compare differently by page: in 1252, 0x9F pairs with 0xFF, and 0x9F with 0x8F
  // is not a match.
  EXPECT_TRUE(CodePage(Id::k1252).EqualsIgnoreCase("\xFF", "\x9F"));
  EXPECT_FALSE(CodePage(Id::k1252).EqualsIgnoreCase("\x9F", "\x8F"));
}

// position holds the index the search must return, or kNone when the needle is absent.
struct FindCase {
  const char* name;
  Id page;
  std::string hay;
  std::string needle;
  size_t position;
};

class FindTest : public testing::TestWithParam<FindCase> {};

// ContainsIgnoreCase must agree with FindIgnoreCase on every case.
TEST_P(FindTest, FindsIgnoringCase) {
  const FindCase& c = GetParam();
  CodePage cp(c.page);
  EXPECT_EQ(cp.FindIgnoreCase(c.hay, c.needle), c.position);
  EXPECT_EQ(cp.ContainsIgnoreCase(c.hay, c.needle), c.position != std::string::npos);
}

constexpr size_t kNone = std::string::npos;

// An empty needle is found at 0, even in an empty hay. In "aXbAxbAB" the needle "ab" starts at 0
// and at 3 in both cases of its first letter, but fails on the second byte each time, so the match
// is at 6. "aaab" for "AAB" fails at 0 only on the third byte, so the search must resume at 1.
// Zero bytes are ordinary: "\0B" is found at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    testing::Values(FindCase{"EmptyNeedle", Id::k1250, "abc", "", 0},
                    FindCase{"EmptyBoth", Id::k1250, "", "", 0},
                    FindCase{"EmptyHay", Id::k1250, "", "a", kNone},
                    FindCase{"NeedleLonger", Id::k1250, "ab", "abc", kNone},
                    FindCase{"Word", Id::k1250, "Apple pie", "PIE", 6},
                    FindCase{"AtStart", Id::k1250, "apple", "APP", 0},
                    FindCase{"AtEnd", Id::k1250, "abc", "BC", 1},
                    FindCase{"Whole", Id::k1250, "abc", "ABC", 0},
                    FindCase{"FirstOfSeveral", Id::k1250, "xABxab", "ab", 1},
                    FindCase{"FalseStartsInBothCases", Id::k1250, "aXbAxbAB", "ab", 6},
                    FindCase{"Overlapping", Id::k1250, "aaab", "AAB", 1},
                    FindCase{"NearMissAtEnd", Id::k1250, "xxab", "abc", kNone},
                    FindCase{"CodePageLetters", Id::k1250,
                             "\x8E"
                             "lu\x9D"
                             "ou\xE8k\xFD k\xF9\xF2",
                             "\xC8K\xDD K\xD9", 6},
                    FindCase{"CodePageFirstLetter", Id::k1252,
                             "Mon \x9C"
                             "uvre",
                             "\x8CUV", 4},
                    FindCase{"SharpSStaysApart", Id::k1252,
                             "Stra\xDF"
                             "e",
                             "SSE", kNone},
                    FindCase{"ZeroBytes", Id::k1250, std::string("a\0b\0B", 5),
                             std::string("\0B", 2), 1}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// Reference model: std::string::find on the upper-cased hay and needle must give the same position
// as FindIgnoreCase, for thousands of generated pairs in each page.
TEST(CodePageTest, FindAgreesWithSearchingTheUpperCasedTexts) {
  // Every text over a small alphabet of case pairs and case-less bytes, against a
  // deterministic sample of needles.
  const std::string alphabet = "aA\xE8\xC8\xDF-";
  for (Id id : {Id::k1250, Id::k1252}) {
    CodePage cp(id);
    uint32_t seed = 12345;
    // A fixed linear congruential generator keeps the runs reproducible. The uint32_t arithmetic
    // wraps by definition, and bits 16 to 30 give values from 0 to 32767.
    auto next = [&] {
      seed = seed * 1103515245 + 12345;
      return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
      std::string hay, needle;
      // Hays are 0 to 11 bytes long and needles 1 to 3, so empty hays and needles longer than the
      // hay both occur.
      for (size_t n = next() % 12; n > 0; --n) hay += alphabet[next() % alphabet.size()];
      for (size_t n = 1 + next() % 3; n > 0; --n) needle += alphabet[next() % alphabet.size()];
      size_t expected = cp.Upper(hay).find(cp.Upper(needle));
      // ASSERT stops at the first mismatch and prints both strings so that the case can be
      // reproduced.
      ASSERT_EQ(cp.FindIgnoreCase(hay, needle), expected)
          << "hay " << testing::PrintToString(hay) << " needle " << testing::PrintToString(needle);
    }
  }
}

}  // namespace
}  // namespace olm
