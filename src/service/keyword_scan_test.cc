// Tests of the keyword scan: which fields match, the limit, and that reading in pieces of
// any size gives what reading the whole file field by field gives.
#include "service/keyword_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "service/keyword_finder.h"
#include "text/field_reader.h"

namespace olm {
namespace {

// The bytes of a string, given in pieces of at most max_piece bytes.
class StringInput : public ScanInput {
 public:
  explicit StringInput(std::string bytes, size_t max_piece = SIZE_MAX)
      : bytes_(std::move(bytes)), max_piece_(max_piece) {}
  size_t Read(char* dst, size_t n) override {
    largest_ask_ = std::max(largest_ask_, n);
    n = std::min({n, max_piece_, bytes_.size() - pos_});
    std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  size_t consumed() const { return pos_; }
  // The most bytes one read was asked for: what the scan's window could hold.
  size_t largest_ask() const { return largest_ask_; }

 private:
  std::string bytes_;
  size_t max_piece_;
  size_t pos_ = 0;
  size_t largest_ask_ = 0;
};

std::vector<std::string> Scan(const std::string& file, std::string_view keyword,
                              KeywordScanOptions options = {}, size_t max_read = SIZE_MAX,
                              CodePage::Id page = CodePage::Id::k1250) {
  CodePage code_page(page);
  StringInput input(file, max_read);
  std::vector<std::string> found;
  int n = ScanForKeyword(
      input, code_page, keyword, [&](std::string_view field) { found.emplace_back(field); },
      options);
  EXPECT_EQ(n, static_cast<int>(found.size()));
  return found;
}

// What the scan must give: every field in order, tested one by one.
std::vector<std::string> Reference(const std::string& file, std::string_view keyword, int limit,
                                   CodePage::Id page = CodePage::Id::k1250) {
  CodePage code_page(page);
  FieldReader reader(file);
  std::vector<std::string> found;
  std::string_view field;
  while (static_cast<int>(found.size()) < limit && reader.Next(&field)) {
    if (!field.empty() && code_page.ContainsIgnoreCase(field, keyword)) found.emplace_back(field);
  }
  return found;
}

struct ScanCase {
  const char* name;
  std::string file;
  std::string keyword;
  std::vector<std::string> found;
};

class KeywordScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(KeywordScanTest, FindsFields) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(Scan(c.file, c.keyword), c.found);
  // The same in tiny pieces, so that every field and hit crosses piece ends.
  for (size_t piece : {16, 17, 23}) {
    for (size_t max_read : {size_t{1}, size_t{5}, SIZE_MAX}) {
      EXPECT_EQ(Scan(c.file, c.keyword, {.piece_size = piece}, max_read), c.found)
          << "piece " << piece << " read " << max_read;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordScanTest,
    testing::Values(
        ScanCase{"NoMatch", "Apple=1\r\nPear=2\r\n", "plum", {}},
        ScanCase{"CaseIgnored", "Apple=1\r\nPEAR=2\r\n", "pEaR", {"PEAR=2"}},
        ScanCase{"MatchInValue", "Apple=green\r\nPear=yellow\r\n", "ELL", {"Pear=yellow"}},
        ScanCase{"ValueWithCommasIsSeveralFields", "Fruit=apple, pear, plum\r\n", "pear", {"pear"}},
        ScanCase{"KeywordAcrossCommaNeverMatches", "a=apple,pear\r\n", "apple,pear", {}},
        ScanCase{"KeywordWithCommaInsideQuotes",
                 "a=\"apple,pear\"\r\n",
                 "apple,pear",
                 {}},  // the quote is not at the field's start: "a=\"apple" and "pear\""
        ScanCase{"QuotedFieldKeepsItsCommas", "\"apple, pear\",x\r\n", "e, p", {"apple, pear"}},
        ScanCase{"QuotedFieldAcrossLines", "\"one\r\ntwo\",x\r\n", "e\r\nt", {"one\r\ntwo"}},
        ScanCase{"TextAfterClosingQuoteIsSkipped", "\"ab\"cd,x\r\n", "cd", {}},
        ScanCase{"TrailingBlanksAreNotPartOfAField", "a=x   ,b\r\n", "x ", {}},
        ScanCase{"LeadingBlanksSkipped", "   Key=v\r\n", "Key", {"Key=v"}},
        ScanCase{"TabsStay", "\tKey=v\t\r\n", "v\t", {"\tKey=v\t"}},
        ScanCase{"LoneLf", "Apple=1\nPear=2\n", "pear", {"Pear=2"}},
        ScanCase{"LoneCr", "Apple=1\rPear=2", "pear", {"Pear=2"}},
        ScanCase{"NoFinalLineEnd", "Apple=1\r\nPear=2", "2", {"Pear=2"}},
        ScanCase{"EmptyKeywordMatchesNonEmptyFields", "a=1\r\n\r\n,b\r\n", "", {"a=1", "b"}},
        ScanCase{"EmptyFile", "", "", {}},
        ScanCase{"SeveralMatchesInOrder",
                 "x=apple\r\ny=pear\r\nz=apple pie\r\n",
                 "APPLE",
                 {"x=apple", "z=apple pie"}},
        ScanCase{"CodePageLettersFoldCase",
                 "jm\xe9no=\xc8"
                 "erven\xfd\r\n",
                 "\xe8"
                 "ERVEN\xdd",
                 {"jm\xe9no=\xc8"
                  "erven\xfd"}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(KeywordScanLimit, TwentyFiveMatchesReportTwenty) {
  std::string file;
  for (int i = 1; i <= 25; ++i) file += "Item" + std::to_string(i) + "=apple\r\n";
  std::vector<std::string> found = Scan(file, "apple");
  ASSERT_EQ(found.size(), 20u);
  EXPECT_EQ(found.front(), "Item1=apple");
  EXPECT_EQ(found.back(), "Item20=apple");
}

TEST(KeywordScanLimit, StopsReadingAtTheLimit) {
  std::string file;
  for (int i = 0; i < 20; ++i) file += "k=apple\r\n";
  file += std::string(1 << 20, 'x');
  CodePage code_page;
  StringInput input(file);
  int n = ScanForKeyword(input, code_page, "apple", [](std::string_view) {}, {.piece_size = 4096});
  EXPECT_EQ(n, 20);
  EXPECT_LE(input.consumed(), 4096u);
}

TEST(KeywordScanMemory, LongFilesReadInOnePieceSize) {
  // Short lines, many pieces: nothing is kept but the window.
  std::string file;
  for (int i = 0; i < 20000; ++i) file += "Key" + std::to_string(i) + "=value\r\n";
  file += "Last=needle\r\n";
  EXPECT_EQ(Scan(file, "NEEDLE", {.piece_size = 1024}), std::vector<std::string>{"Last=needle"});
}

TEST(KeywordScanMemory, FieldLongerThanAPiece) {
  std::string value(5000, 'v');
  std::string file = "a=1\r\nLong=" + value + "needle" + value + "\r\nb=2\r\n";
  EXPECT_EQ(Scan(file, "needle", {.piece_size = 64}),
            std::vector<std::string>{"Long=" + value + "needle" + value});
}

// A field over the bound is passed over whole (quoted ones across their delimiters and
// line ends too), and the window never grows past the bound; the fields after it are
// found as ever.
TEST(KeywordScanMemory, FieldLongerThanTheBoundIsPassedOver) {
  const std::string lots(3000, 'v');
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"Unquoted", "a=1\r\nLong=" + lots + "needle" + lots + "\r\nb=needle\r\n"},
      {"Quoted", "a=1,\"" + lots + ",needle\r\n" + lots + "\",x\r\nb=needle\r\n"},
      {"QuotedThenText", "\"" + lots + "\"needle" + lots + ",b=needle"},
      {"AtTheEnd", "b=needle," + lots + "needle"},
      {"Blanks", std::string(4000, ' ') + "needle,b=needle"},
  };
  CodePage code_page(CodePage::Id::k1250);
  for (const auto& c : cases) {
    StringInput input(c.file, 100);
    std::vector<std::string> found;
    const int n = ScanForKeyword(input, code_page, "needle",
                                 [&](std::string_view f) { found.emplace_back(f); },
                                 {.piece_size = 64, .max_field = 256});
    EXPECT_EQ(found, std::vector<std::string>{"b=needle"}) << c.name;
    EXPECT_EQ(n, 1) << c.name;
    EXPECT_LE(input.largest_ask(), 256u) << c.name;
  }
}

// A stop request ends the scan before its next piece; nothing more is read or reported.
TEST(KeywordScanStop, EndsBeforeTheNextPiece) {
  std::string file;
  for (int i = 0; i < 1000; ++i) file += "Key" + std::to_string(i) + "=needle\r\n";
  CodePage code_page(CodePage::Id::k1250);
  StringInput input(file);
  int asked = 0;
  int found = 0;
  const int n = ScanForKeyword(input, code_page, "zucchini", [&](std::string_view) { ++found; },
                               {.piece_size = 256, .stop = [&] { return ++asked == 3; }});
  EXPECT_EQ(n, -1);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(asked, 3);
  EXPECT_LE(input.consumed(), 512u);  // two pieces at most
}

// Random files built from the bytes that matter (delimiters, quotes, blanks, tabs, both
// cases), scanned in random piece sizes, against the field-by-field reference.
TEST(KeywordScanRandom, AgreesWithFieldByField) {
  std::mt19937 rng(20260);
  const std::string alphabet = "aAbB ,\r\n\"\t=";
  const std::vector<std::string> keywords = {"a", "ab", "AB a", "b=", "", "a,b", "\"a", "aa"};
  for (int round = 0; round < 3000; ++round) {
    std::string file(rng() % 80, ' ');
    for (char& c : file) c = alphabet[rng() % alphabet.size()];
    const std::string& keyword = keywords[rng() % keywords.size()];
    const int limit = 1 + static_cast<int>(rng() % 6);
    const size_t piece = 16 + rng() % 20;
    const size_t max_read = 1 + rng() % 40;
    ASSERT_EQ(Scan(file, keyword, {.piece_size = piece, .limit = limit}, max_read),
              Reference(file, keyword, limit))
        << "file [" << file << "] keyword [" << keyword << "] piece " << piece;
  }
}

struct FinderCase {
  const char* name;
  std::string hay;
  std::string needle;
  size_t at;
};

class KeywordFinderTest : public testing::TestWithParam<FinderCase> {};

TEST_P(KeywordFinderTest, FindsFirst) {
  const FinderCase& c = GetParam();
  CodePage code_page;
  KeywordFinder finder(code_page, c.needle);
  EXPECT_EQ(finder.Find(c.hay.data(), 0, c.hay.size()), c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordFinderTest,
    testing::Values(FinderCase{"AtStart", "needle in a haystack", "NEEDLE", 0},
                    FinderCase{"AtEnd", std::string(100, 'x') + "neEDle", "needle", 100},
                    FinderCase{"PastBlockEnd", std::string(31, 'x') + "needle", "needle", 31},
                    FinderCase{"NotThere", std::string(200, 'e'), "needle", std::string::npos},
                    FinderCase{"OneByte", std::string(70, 'x') + "Q", "q", 70},
                    FinderCase{"RepeatedBytes", std::string(64, 'a') + "aab", "AAB", 64},
                    FinderCase{"AnchorsHitButRestDiffers", std::string(40, 'z') + "nxxdle needle",
                               "needle", 47}),
    [](const testing::TestParamInfo<FinderCase>& info) { return std::string(info.param.name); });

// Every position of a long haystack, so the vector blocks and their tails are all met.
TEST(KeywordFinderBlocks, FindsAtEveryOffset) {
  CodePage code_page;
  KeywordFinder finder(code_page, "Key=Z");
  for (size_t at = 0; at < 100; ++at) {
    std::string hay(110, '-');
    hay.replace(at, 5, "kEY=z");
    EXPECT_EQ(finder.Find(hay.data(), 0, hay.size()), at);
    EXPECT_EQ(finder.Find(hay.data(), 0, at + 4), std::string::npos) << "the end cuts it";
  }
}

}  // namespace
}  // namespace olm
