#include <gtest/gtest.h>

#include "support/messaging_fixture.h"

namespace olm {
namespace {

using SourceHeaderTest = MessagingTest;

TEST_F(SourceHeaderTest, MakeSourceHeader) {
  struct {
    const char* source;
    const char* message;
    const char* entry;
    const char* source_after;
  } cases[] = {
      {"1.2.3.4", "DO x", "SET SOURCE = 1.2.3.4\r\nDO x", "1.2.3.4"},
      {"", "DO x", "SET SOURCE = 10.0.0.7\r\nDO x", "10.0.0.7"},
      {"0.0.0.0", "DO x", "SET SOURCE = 10.0.0.7\r\nDO x", "10.0.0.7"},
      {" 0.0.0.0 ", "DO x", "SET SOURCE = 10.0.0.7\r\nDO x", "10.0.0.7"},
      {"   ", "DO x", "SET SOURCE = 10.0.0.7\r\nDO x", "10.0.0.7"},
      {" 1.2.3.4 ", "DO x", "SET SOURCE =  1.2.3.4 \r\nDO x", " 1.2.3.4 "},
      {"1.2.3.4", "  ", "", "1.2.3.4"},  // a blank message: nothing
  };
  for (const auto& c : cases) {
    std::string source = c.source;
    EXPECT_EQ(file_.MakeSourceHeader(source, c.message), c.entry) << c.source << c.message;
    EXPECT_EQ(source, c.source_after) << c.source;
  }
}

// The header is matched in any case and the ID trimmed; the body loses blank line ends around it.
// Without a line end everything after "=" is the ID, and a header not at the start is not one.
TEST_F(SourceHeaderTest, ParseSourceHeader) {
  struct {
    const char* text;
    const char* source;
    const char* message;
  } cases[] = {
      {"SET SOURCE = 1.2.3.4\r\nhello\r\n", "1.2.3.4", "hello"},
      {"set Source =  Ab.C \r\nhello", "Ab.C", "hello"},  // any case; the ID keeps its own
      {"SET SOURCE = 1.2.3.4\r\n\r\n  a\r\nb\r\n\r\n", "1.2.3.4", "  a\r\nb\r\n"},
      {"SET SOURCE = 1.2.3.4\r\n  x  \r\n", "1.2.3.4", "x  "},
      {"SET SOURCE = 1.2.3.4", "1.2.3.4", ""},  // no line end: all of it is the ID
      {"SET SOURCE\r\nx=y\r\n", "", "x=y"},     // the "=" only after the line end
      {"hello\r\nSET SOURCE = 1.2.3.4\r\n", "10.0.0.7", "hello\r\nSET SOURCE = 1.2.3.4\r\n"},
      {"SET SOURC", "10.0.0.7", "SET SOURC"},
  };
  for (const auto& c : cases) {
    SourcedMessage m = file_.ParseSourceHeader(c.text);
    EXPECT_EQ(m.Source, c.source) << c.text;
    EXPECT_EQ(m.Text, c.message) << c.text;
    // ParseSourceHeader also stores its result, so last_parsed_message always matches the latest
    // parse.
    EXPECT_EQ(file_.last_parsed_message().Source, c.source);
  }
}

// As the cases show, one line end goes from each side, then blanks; of "\r\n\r\n a \r\n\r\n" an
// inner CR LF stays on each side.
TEST(TrimEntryTextTest, OneLineEndEachSideThenBlanks) {
  EXPECT_EQ(TrimEntryText("\r\n\r\n a \r\n\r\n"), "\r\n a \r\n");
  EXPECT_EQ(TrimEntryText("\r\n  a  \r\n"), "a");
  EXPECT_EQ(TrimEntryText(""), "");
}

}  // namespace
}  // namespace olm
