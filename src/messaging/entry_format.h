// The layout of interface files, as pure functions over bytes: the entry header, the
// top entry of a file and where the entries after it begin, and the source header that
// opens a message. The fuzz targets and File use the same code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "family/family_names.h"

namespace olm {

inline constexpr std::string_view kEntryHeader = "--- Entry by TLP Default on ";

// A line that begins with "---" heads an entry, whatever follows.
inline bool IsEntryHeader(std::string_view line) {
  return line.starts_with("---");
}

// Why the text cannot go into a file as one entry, or empty when it can. One message is
// one entry: a line of the text (lines end at CR LF or a lone CR, as every reader splits
// them) that begins with "---" would be read as the header of a second entry, with a
// sender and a message of the text's choosing. Such a text is refused, never altered:
// the format has no escape that the family's readers would undo, and a receiver must act
// on the text that was sent or on nothing.
std::string_view WhyNotOneEntry(std::string_view text);

// The top of an interface file. Lines end at CR LF or a lone CR; a lone LF stays in its
// line.
struct TopEntry {
  // Every line before the second header that is not itself a header, each followed by
  // CR LF (lines before the first header belong to the top entry).
  std::string text;
  // Where the second header line begins: the entries that stay. The size of the file
  // when there is no second header (everything goes with the top entry).
  size_t rest = 0;
  bool has_rest = false;
};
TopEntry ScanTopEntry(std::string_view contents);

// A message and the computer that sent it.
struct SourcedMessage {
  std::string Source;
  std::string Text;
};

// Splits a text that HasSourceHeader: the ID between the first "=" and the first CR LF
// and the message after that CR LF, both trimmed of blanks; then one leading and one
// trailing CR LF go from the message.
SourcedMessage SplitSourceHeader(std::string_view text);

// One leading and one trailing CR LF removed, then blanks at both ends.
std::string TrimEntryText(std::string_view text);

}  // namespace olm
