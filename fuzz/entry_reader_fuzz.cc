// The entry reader against a model written from the format's rules: the file split into
// lines (CR LF or a lone CR ends one, a lone LF stays in it), the top entry's text is the
// lines before the second header line that are not headers, and what stays begins with
// that second header. Taking the top entry off what stays gives the next entry. The same
// input as a text handed to the writer: accepted only when it reads back as one entry.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "messaging/entry_format.h"

namespace olm {

namespace {

struct ModelLine {
  std::string_view text;
  size_t offset;
};

std::vector<ModelLine> SplitLines(std::string_view s) {
  std::vector<ModelLine> lines;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') continue;
    lines.push_back({s.substr(start, i - start), start});
    if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < s.size()) lines.push_back({s.substr(start), start});
  return lines;
}

TopEntry Model(std::string_view s) {
  TopEntry top;
  top.rest = s.size();
  int headers = 0;
  for (const ModelLine& line : SplitLines(s)) {
    if (line.text.substr(0, 3) == "---") {
      if (++headers == 2) {
        top.rest = line.offset;
        top.has_rest = true;
        break;
      }
    } else {
      top.text += std::string(line.text) + "\r\n";
    }
  }
  return top;
}

}  // namespace

}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file = olm::fuzz::AsText(data, size);
  const olm::TopEntry top = olm::ScanTopEntry(file);
  const olm::TopEntry model = olm::Model(file);
  FUZZ_CHECK(top.text == model.text);
  FUZZ_CHECK(top.rest == model.rest);
  FUZZ_CHECK(top.has_rest == model.has_rest);
  FUZZ_CHECK(top.text.empty() || top.text.ends_with("\r\n"));
  if (top.has_rest) {
    const std::string_view rest = file.substr(top.rest);
    FUZZ_CHECK(rest.starts_with("---"));
    // What stays starts with the second entry: its top entry is that entry's text.
    const olm::TopEntry next = olm::ScanTopEntry(rest);
    std::string expected;
    for (const auto& line : olm::SplitLines(rest.substr(0, next.rest))) {
      if (line.text.substr(0, 3) != "---") expected += std::string(line.text) + "\r\n";
    }
    FUZZ_CHECK(next.text == expected);
    FUZZ_CHECK(next.rest > 0);  // each take makes progress
  }

  // One message is one entry: a text the writer accepts, written as an entry with another
  // behind it, reads back as its own lines and nothing more; a text it refuses has a line
  // that begins with "---".
  const std::string_view why = olm::WhyNotOneEntry(file);
  bool header_line = false;
  for (const auto& line : olm::SplitLines(file)) header_line |= line.text.starts_with("---");
  FUZZ_CHECK(why.empty() == !header_line);
  if (why.empty()) {
    const std::string first =
        std::string(olm::kEntryHeader) + "01-01-2000 00:00:00\r\n" + std::string(file) + "\r\n";
    const olm::TopEntry written = olm::ScanTopEntry(first + "--- Entry\r\nnext\r\n");
    const std::string ended = std::string(file) + "\r\n";  // outlives the views of its lines
    std::string lines;
    for (const auto& line : olm::SplitLines(ended)) {
      lines += std::string(line.text) + "\r\n";
    }
    FUZZ_CHECK(written.has_rest);
    FUZZ_CHECK(written.rest == first.size());
    FUZZ_CHECK(written.text == lines);
  }
  return 0;
}
