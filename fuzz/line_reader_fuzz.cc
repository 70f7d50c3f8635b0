// The line reader in both modes: the lines and their ends put together give back the
// buffer byte for byte, a line's text holds no byte that ends a line in its mode, and
// each line end is the one the bytes say.
#include "fuzz_check.h"
#include "text/line_reader.h"

namespace olm {

static void CheckMode(std::string_view buffer, LineEnds mode) {
  LineReader reader(buffer, mode);
  Line line;
  size_t expected_offset = 0;
  while (reader.Next(&line)) {
    FUZZ_CHECK(line.offset == expected_offset);
    FUZZ_CHECK(line.text.data() == buffer.data() + line.offset);
    for (char c : line.text) {
      FUZZ_CHECK(c != '\r');
      if (mode == LineEnds::kDatabank) FUZZ_CHECK(c != '\n');
    }
    const size_t end = line.offset + line.text.size();
    const std::string_view line_end = buffer.substr(end, line.end_length);
    if (line.end_length == 0) {
      FUZZ_CHECK(end == buffer.size());
    } else if (line.end_length == 2) {
      FUZZ_CHECK(line_end == "\r\n");
    } else {
      FUZZ_CHECK(line.end_length == 1);
      FUZZ_CHECK(line_end == "\r" || (mode == LineEnds::kDatabank && line_end == "\n"));
      // A CR is followed by its LF whenever there is one: CR LF is one line end.
      if (line_end == "\r") FUZZ_CHECK(end + 1 == buffer.size() || buffer[end + 1] != '\n');
    }
    expected_offset = end + line.end_length;
    FUZZ_CHECK(reader.position() == expected_offset);
  }
  FUZZ_CHECK(expected_offset == buffer.size());
}

}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view buffer = olm::fuzz::AsText(data, size);
  olm::CheckMode(buffer, olm::LineEnds::kDatabank);
  olm::CheckMode(buffer, olm::LineEnds::kInterface);
  return 0;
}
