/*
 * Parameterized tests of LineReader. Each LineCase gives an input buffer, a line-end mode, and the
 * lines and end lengths expected from it. One test body runs every case: it reads lines until Next
 * returns false, checks that each line's offset follows from the lines before it, and checks that
 * all texts and ends together cover the whole input.
 */
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olm {
namespace {

// The name becomes the test's name suffix through the lambda at INSTANTIATE_TEST_SUITE_P, so each
// must be unique and a valid identifier.
struct LineCase {
  const char* name;
  std::string input;
  LineEnds mode;
  std::vector<std::string> lines;
  std::vector<size_t> end_lengths;
};

class LineReaderTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTest, SplitsLinesAndReportsEnds) {
  const LineCase& c = GetParam();
  LineReader reader(c.input, c.mode);
  Line line;
  std::vector<std::string> lines;
  std::vector<size_t> ends;
  // Each line's text plus its end length is added up; matching the input size at the end shows
  // that no byte was skipped or counted twice.
  size_t expected_offset = 0;
  while (reader.Next(&line)) {
    EXPECT_EQ(line.offset, expected_offset) << "line " << lines.size() + 1;
    expected_offset += line.text.size() + line.end_length;
    lines.emplace_back(line.text);
    ends.push_back(line.end_length);
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(ends, c.end_lengths);
  EXPECT_EQ(expected_offset, c.input.size());
}

// In LfCrIsTwoEnds, "\n\r" is no pair: the LF and the CR each end a line in databank mode, so an
// empty line comes between "a" and "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderTest,
    testing::Values(
        LineCase{"Empty", "", LineEnds::kDatabank, {}, {}},
        LineCase{"CrLf", "a=1\r\nb=2\r\n", LineEnds::kDatabank, {"a=1", "b=2"}, {2, 2}},
        LineCase{"LoneCr", "a\rb\r", LineEnds::kInterface, {"a", "b"}, {1, 1}},
        LineCase{"NoFinalEnd", "a=1\r\nb=2", LineEnds::kDatabank, {"a=1", "b=2"}, {2, 0}},
        LineCase{
            "LoneLfStaysInInterfaceLine", "a\nb\r\nc", LineEnds::kInterface, {"a\nb", "c"}, {2, 0}},
        LineCase{"LoneLfEndsDatabankLine",
                 "a\nb\r\nc\n",
                 LineEnds::kDatabank,
                 {"a", "b", "c"},
                 {1, 2, 1}},
        LineCase{"BlankLines", "\r\n\r\nx", LineEnds::kDatabank, {"", "", "x"}, {2, 2, 0}},
        LineCase{"LfCrIsTwoEnds", "a\n\rb", LineEnds::kDatabank, {"a", "", "b"}, {1, 1, 0}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olm
