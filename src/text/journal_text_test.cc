// Journal texts: what is written reads back; a text cut anywhere, or bent, does not.
#include "text/journal_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace olm {
namespace {

constexpr std::string_view kTitle = "OLM test journal";

TEST(JournalTextTest, ReadsBackWhatWasWritten) {
  const std::array<uint64_t, 3> written = {UINT64_MAX, 0, 42};
  const std::string text = JournalText(kTitle, written, std::string("a\r\nb\0c", 6));
  EXPECT_EQ(text, "OLM test journal\r\n18446744073709551615 0 42 6\r\na\r\nb" +
                      std::string(1, '\0') + "c");
  std::array<uint64_t, 3> read{};
  std::string_view bytes;
  ASSERT_TRUE(ParseJournalText(text, kTitle, read, &bytes));
  EXPECT_EQ(read, written);
  EXPECT_EQ(bytes, std::string_view("a\r\nb\0c", 6));
}

TEST(JournalTextTest, ACutOrBentTextIsNoJournal) {
  const std::array<uint64_t, 2> written = {7, 8};
  const std::string whole = JournalText(kTitle, written, "noted");
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::array<uint64_t, 2> read{};
    std::string_view bytes;
    EXPECT_FALSE(ParseJournalText(whole.substr(0, cut), kTitle, read, &bytes)) << cut;
  }
  for (const std::string& bent : {
           std::string("OLM test journal\r\n7 8 5\r\nnoted!"),   // a byte too many
           std::string("OLM test journal\r\n7  8 5\r\nnoted"),   // two spaces
           std::string("OLM test journal\r\n7 8 5 \r\nnoted"),   // a space at the end
           std::string("OLM test journal\r\n7 -8 5\r\nnoted"),   // a sign
           std::string("OLM test journal\r\n7 8\r\nnoted"),      // a number short
           std::string("OLM test journal\r\n7 8 9 5\r\nnoted"),  // a number more
           std::string("OLM test journal\n7 8 5\r\nnoted"),      // a bare LF
           std::string("OLM other journal\r\n7 8 5\r\nnoted"),   // another title
           std::string("OLM test journal\r\n7 99999999999999999999 5\r\nnoted"),  // too big
       }) {
    std::array<uint64_t, 2> read{};
    std::string_view bytes;
    EXPECT_FALSE(ParseJournalText(bent, kTitle, read, &bytes)) << bent;
  }
}

}  // namespace
}  // namespace olm
