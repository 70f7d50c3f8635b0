// Filling words into lines, and term lists.
#include "text/help_layout.h"

#include <algorithm>

namespace olm {

size_t HelpWidth(int terminal_columns) {
  if (terminal_columns <= 0) return 80;
  // A terminal narrower than 40 columns still gets 40, so HelpWidth(10) is 40.
  return std::max<size_t>(static_cast<size_t>(terminal_columns), 40);
}

std::string FillText(std::string_view text, size_t width, size_t indent, size_t used) {
  std::string out;
  size_t column = used;
  // The first word is placed without a break, even when `used` already fills the line. With width
  // 9, used 5 and "one two", "one" lands at column 8; then 8+1+3 = 12 > 9, so "two" goes on a new
  // line indented 4.
  bool line_empty = true;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    if (!line_empty && column + 1 + word.size() > width) {
      out.append("\n").append(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out.append(word);
    column += word.size();
    line_empty = false;
    i = end;
  }
  return out;
}

void AppendHelpItems(std::string* out, std::span<const HelpItem> items, size_t width) {
  for (const HelpItem& item : items) {
    std::string line = "  " + std::string(item.term);
    // The term must leave at least two blanks before kHelpColumn. "  --short" is 9 wide and is
    // padded to 30. A term line of 29 or more is filled on its own line with indent 6, and its
    // text starts on a blank line padded to the column.
    if (line.size() + 2 > kHelpColumn) {
      out->append("  ").append(FillText(item.term, width, 6, 2)).append("\n");
      line.assign(kHelpColumn, ' ');
    } else {
      line.resize(kHelpColumn, ' ');
    }
    // The text is filled with `used` set to kHelpColumn, because the line already holds that many
    // columns.
    out->append(line).append(FillText(item.text, width, kHelpColumn, kHelpColumn)).append("\n");
  }
}

}  // namespace olm
