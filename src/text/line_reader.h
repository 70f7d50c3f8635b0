// Splits a buffer into lines without copying. A line ends at CR LF or a lone CR; a lone
// LF stays inside the line (interface files) unless the databank mode is chosen, which
// ends lines at a lone LF as well (files edited with Linux tools). Each line reports the
// length of its own line end, so callers can count file positions exactly.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace olm {

enum class LineEnds { kInterface, kDatabank };

// A byte that ends a databank line: CR or LF.
inline bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

struct Line {
  std::string_view text;  // without its line end
  size_t offset = 0;      // position of its first byte in the buffer
  size_t end_length = 0;  // 0 (last line without end), 1 (CR or LF) or 2 (CR LF)
};

// The first CR or LF in [p, end), or end. Databank lines are short, so one pass that
// looks for both at once beats two memchr calls per line.
inline const char* FindCrOrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !IsLineEnd(*p)) ++p;
  return p;
}

class LineReader {
 public:
  LineReader(std::string_view buffer, LineEnds mode) : buf_(buffer), mode_(mode) {}

  // Gives the next line; false at the end. A final line end is not followed by an
  // empty line.
  bool Next(Line* line) {
    const size_t n = buf_.size();
    if (pos_ >= n) return false;
    const size_t start = pos_;
    const char* base = buf_.data();
    size_t end;
    if (mode_ == LineEnds::kDatabank) {
      end = static_cast<size_t>(FindCrOrLf(base + start, base + n) - base);
    } else {
      const void* cr = std::memchr(base + start, '\r', n - start);
      end = cr == nullptr ? n : static_cast<size_t>(static_cast<const char*>(cr) - base);
    }
    line->offset = start;
    if (end >= n) {
      line->text = buf_.substr(start);
      line->end_length = 0;
      pos_ = n;
    } else {
      line->text = buf_.substr(start, end - start);
      line->end_length = (base[end] == '\r' && end + 1 < n && base[end + 1] == '\n') ? 2 : 1;
      pos_ = end + line->end_length;
    }
    return true;
  }

  size_t position() const { return pos_; }

 private:
  std::string_view buf_;
  LineEnds mode_;
  size_t pos_ = 0;
};

}  // namespace olm
