// The text of this project's journals (the store's rollback journal, an interface file's
// entry journal): a title line, one line of decimal numbers separated by single spaces,
// then the noted bytes, as many as the last number says. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace olm {

// The journal titled `title` (without its line end) holding numbers, then bytes; the
// last number written is bytes' length, after the given ones.
std::string JournalText(std::string_view title, std::span<const uint64_t> numbers,
                        std::string_view bytes);

// Reads a journal written by JournalText with the same title and as many numbers as
// `numbers` holds: fills them and *bytes (a view into text). False when the text is
// incomplete (a writer died while writing it) or not such a journal.
bool ParseJournalText(std::string_view text, std::string_view title, std::span<uint64_t> numbers,
                      std::string_view* bytes);

}  // namespace olm
