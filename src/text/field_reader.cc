// The comma-delimited field reader of the keyword scan. It walks large databank files, so
// the search for a field's end looks at eight bytes at a time and a quoted field's end is
// found with memchr; fields are views into the buffer and nothing is allocated.
//
// The finer rules, chosen to read like the classic comma-delimited input of the family:
// - blanks (spaces) at the start of an unquoted field are skipped and blanks at its end
//   are dropped; tabs are ordinary characters;
// - a double quote inside an unquoted field is an ordinary character;
// - a quoted field runs to the next double quote, across line ends; without a closing
//   quote it runs to the end of the buffer; text between the closing quote and the next
//   comma or line end is skipped;
// - an empty line, and the place after a comma that ends a line (or the buffer), each give
//   one empty field; a final line end is not followed by an empty field.
#include "text/field_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace olm {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// A high bit in each byte of v that is zero. Bits above the first zero byte may be set
// wrongly (a borrow runs on), but the lowest set bit is always exact.
inline uint64_t ZeroBytes(uint64_t v) {
  return (v - kOnes) & ~v & kHighs;
}

inline bool IsDelimiter(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// The position of the first comma, CR or LF at or after i; n when there is none.
size_t FindDelimiter(const char* p, size_t i, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      uint64_t hits = ZeroBytes(w ^ (kOnes * ',')) | ZeroBytes(w ^ (kOnes * '\r')) |
                      ZeroBytes(w ^ (kOnes * '\n'));
      if (hits != 0) return i + static_cast<size_t>(std::countr_zero(hits) >> 3);
      i += 8;
    }
  }
  while (i < n && !IsDelimiter(p[i])) ++i;
  return i;
}

}  // namespace

bool ReadFieldAt(std::string_view buf, size_t pos, bool final, FieldAt* field) {
  const size_t n = buf.size();
  const char* p = buf.data();
  size_t i = pos;
  while (i < n && p[i] == ' ') ++i;
  if (i < n && p[i] == '"') {
    const size_t open = i + 1;
    const void* quote = std::memchr(p + open, '"', n - open);
    if (quote == nullptr && !final) return false;
    const size_t close =
        quote != nullptr ? static_cast<size_t>(static_cast<const char*>(quote) - p) : n;
    field->text = buf.substr(open, close - open);
    i = FindDelimiter(p, close < n ? close + 1 : n, n);
  } else {
    const size_t start = i;
    i = FindDelimiter(p, i, n);
    size_t end = i;
    while (end > start && p[end - 1] == ' ') --end;
    field->text = buf.substr(start, end - start);
  }
  // A CR that ends the window may be the first half of a CR LF.
  if (!final && (i >= n || (p[i] == '\r' && i + 1 == n))) return false;
  field->ended_by_comma = i < n && p[i] == ',';
  if (i >= n) {
    field->next = n;
  } else if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
    field->next = i + 2;
  } else {
    field->next = i + 1;
  }
  return true;
}

// pos_ beyond the end of the buffer means that every field has been given; pos_ equal to
// the end, after a comma at the very end, means that one empty field is still due.
bool FieldReader::Next(std::string_view* field) {
  const size_t n = buf_.size();
  if (n == 0 || pos_ > n) return false;
  if (pos_ == n) {
    *field = buf_.substr(n);
    pos_ = n + 1;
    return true;
  }
  FieldAt at;
  ReadFieldAt(buf_, pos_, true, &at);
  *field = at.text;
  pos_ = at.next < n || at.ended_by_comma ? at.next : n + 1;
  return true;
}

}  // namespace olm
