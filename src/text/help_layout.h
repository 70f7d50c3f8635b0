// The layout of help texts: words filled into lines of a width, and lists of terms with
// their explanations in a column. OS-free; the programs measure their terminal.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace olm {

// The width help is fitted to: the terminal's columns, 80 when it is no terminal.
size_t HelpWidth(int terminal_columns);

// Fills text into lines of at most width columns (bytes); every line but the first is
// indented by indent blanks, and the first goes on a line that already holds `used`.
// A word longer than a line stands alone on its line.
std::string FillText(std::string_view text, size_t width, size_t indent, size_t used = 0);

// A term (an option, a command's usage, an exit status) and what it means.
struct HelpItem {
  std::string_view term;
  std::string_view text;
};
// The column where explanations begin; a longer term stands on a line of its own.
inline constexpr size_t kHelpColumn = 30;
// Appends each item: the term indented by 2, its text filled from kHelpColumn on.
void AppendHelpItems(std::string* out, std::span<const HelpItem> items, size_t width);

}  // namespace olm
