// Splits a buffer into lines without copying. A line ends at CR LF or a lone CR; a lone
// LF stays inside the line (interface files) unless the databank mode is chosen, which
// ends lines at a lone LF as well (files edited with Linux tools). Each line reports the
// length of its own line end, so callers can count file positions exactly.
#pragma once

#include <cstddef>
#include <string_view>

namespace olm {

enum class LineEnds { kInterface, kDatabank };

struct Line {
  std::string_view text;   // without its line end
  size_t offset = 0;       // position of its first byte in the buffer
  size_t end_length = 0;   // 0 (last line without end), 1 (CR or LF) or 2 (CR LF)
};

class LineReader {
 public:
  LineReader(std::string_view buffer, LineEnds mode) : buf_(buffer), mode_(mode) {}

  // Gives the next line; false at the end. A final line end is not followed by an
  // empty line.
  bool Next(Line* line) {
    if (pos_ >= buf_.size()) return false;
    const char* base = buf_.data();
    size_t start = pos_;
    size_t i = start;
    const size_t n = buf_.size();
    if (mode_ == LineEnds::kDatabank) {
      while (i < n && base[i] != '\r' && base[i] != '\n') ++i;
    } else {
      while (i < n && base[i] != '\r') ++i;
    }
    line->text = std::string_view(base + start, i - start);
    line->offset = start;
    if (i >= n) {
      line->end_length = 0;
      pos_ = n;
    } else if (base[i] == '\r' && i + 1 < n && base[i + 1] == '\n') {
      line->end_length = 2;
      pos_ = i + 2;
    } else {
      line->end_length = 1;
      pos_ = i + 1;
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
