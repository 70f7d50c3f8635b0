// Journal texts: written with std::to_chars, read back strictly (one space between
// numbers, nothing else on the line), so a journal cut short never reads as whole.
#include "text/journal_text.h"

#include <charconv>

namespace olm {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Far longer than any line of numbers we write: a longer one is not ours.
constexpr size_t kLongestNumbersLine = 120;

void AppendNumber(std::string* out, uint64_t n) {
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, n);
  out->append(digits, result.ptr);
}

}  // namespace

std::string JournalText(std::string_view title, std::span<const uint64_t> numbers,
                        std::string_view bytes) {
  std::string text;
  text.reserve(title.size() + kLongestNumbersLine + bytes.size());
  text.append(title).append(kLineEnd);
  for (uint64_t n : numbers) {
    AppendNumber(&text, n);
    text.push_back(' ');
  }
  AppendNumber(&text, bytes.size());
  return text.append(kLineEnd).append(bytes);
}

bool ParseJournalText(std::string_view text, std::string_view title, std::span<uint64_t> numbers,
                      std::string_view* bytes) {
  if (!text.starts_with(title) || !text.substr(title.size()).starts_with(kLineEnd)) return false;
  text.remove_prefix(title.size() + kLineEnd.size());
  const size_t end = text.find(kLineEnd);
  if (end == std::string_view::npos || end > kLongestNumbersLine) return false;
  const char* at = text.data();
  const char* const line_end = at + end;
  uint64_t count = 0;
  for (size_t i = 0; i <= numbers.size(); ++i) {
    if (i > 0 && (at == line_end || *at++ != ' ')) return false;
    uint64_t& n = i < numbers.size() ? numbers[i] : count;
    const auto result = std::from_chars(at, line_end, n);
    if (result.ec != std::errc() || result.ptr == at) return false;
    at = result.ptr;
  }
  if (at != line_end) return false;
  text.remove_prefix(end + kLineEnd.size());
  if (count != text.size()) return false;
  *bytes = text;
  return true;
}

}  // namespace olm
