// JSON strings: escapes, and bytes that are not UTF-8.
#include "text/json.h"

#include <gtest/gtest.h>

namespace olm {
namespace {

TEST(JsonTest, StringsAreEscapedAndAlwaysValid) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\r\nnext\ttab", "\"line\\r\\nnext\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\xC4\x8D", "\"\xC4\x8D\""},                                  // č
      {"\xE8", "\"\xEF\xBF\xBD\""},                                  // a code-page byte, not UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // an overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(JsonTest, ObjectsAndListsKeepTheirOrder) {
  JsonObject o;
  o.Add("b", "x").AddNumber("a", -3).AddBool("t", true).AddNull("n").AddRaw(
      "l", JsonStringList({"1", "2"}));
  EXPECT_EQ(o.Text(), "{\"b\":\"x\",\"a\":-3,\"t\":true,\"n\":null,\"l\":[\"1\",\"2\"]}");
  EXPECT_EQ(JsonList({}), "[]");
}

}  // namespace
}  // namespace olm
