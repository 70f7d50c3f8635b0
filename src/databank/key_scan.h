// Finding a key's first line in the text of a databank, with the exact positions that
// an in-place write needs (each line's own line end counted).
#pragma once

#include <cstddef>
#include <string_view>

#include "text/code_page.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace olm {

struct KeyLine {
  size_t offset = 0;      // first byte of the line in the file
  size_t length = 0;      // without its line end
  size_t equals = 0;      // position of the first "=" within the line
  std::string_view text;  // the line as stored
  std::string_view value() const { return Trim(text.substr(equals + 1)); }
};

// The first line whose key (before its first "=", trimmed) equals key (already trimmed),
// ignoring case. Lines without "=" never match.
inline bool FindKeyLine(const CodePage& cp, std::string_view contents, std::string_view key,
                        KeyLine* found) {
  LineReader reader(contents, LineEnds::kDatabank);
  Line line;
  while (reader.Next(&line)) {
    size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view line_key = Trim(line.text.substr(0, eq));
    if (line_key.size() != key.size() || !cp.EqualsIgnoreCase(line_key, key)) continue;
    found->offset = line.offset;
    found->length = line.text.size();
    found->equals = eq;
    found->text = line.text;
    return true;
  }
  return false;
}

}  // namespace olm
