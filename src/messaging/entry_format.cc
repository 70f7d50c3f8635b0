// Reading the layout of interface files: the top entry and the source header.
#include "messaging/entry_format.h"

#include "text/line_reader.h"
#include "text/text.h"

namespace olm {

std::string_view WhyNotOneEntry(std::string_view text) {
  // The text follows its header's CR LF, so its first line is a line of the file too.
  for (size_t start = 0;;) {
    if (IsEntryHeader(text.substr(start))) return "a line of the text begins with \"---\"";
    const size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) return {};
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
}

TopEntry ScanTopEntry(std::string_view contents) {
  TopEntry top;
  top.rest = contents.size();
  LineReader reader(contents, LineEnds::kInterface);
  Line line;
  bool header_seen = false;
  while (reader.Next(&line)) {
    if (IsEntryHeader(line.text)) {
      if (header_seen) {
        top.rest = line.offset;
        top.has_rest = true;
        break;
      }
      header_seen = true;
      continue;
    }
    top.text.append(line.text).append("\r\n");
  }
  return top;
}

SourcedMessage SplitSourceHeader(std::string_view text) {
  SourcedMessage m;
  const size_t line_end = text.find("\r\n");
  const size_t eq = text.find('=');
  // The ID lies between the first "=" and the first CR LF: nothing when the "=" comes
  // later or is missing.
  if (eq != std::string_view::npos && (line_end == std::string_view::npos || eq < line_end)) {
    const size_t stop = line_end == std::string_view::npos ? text.size() : line_end;
    m.Source = Trim(text.substr(eq + 1, stop - eq - 1));
  }
  if (line_end != std::string_view::npos) {
    std::string_view body = Trim(text.substr(line_end + 2));
    if (body.starts_with("\r\n")) body.remove_prefix(2);
    if (body.ends_with("\r\n")) body.remove_suffix(2);
    m.Text = body;
  }
  return m;
}

std::string TrimEntryText(std::string_view text) {
  if (text.starts_with("\r\n")) text.remove_prefix(2);
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  return TrimCopy(text);
}

}  // namespace olm
