// Splits a buffer into lines without copying. A line ends at CR LF or a lone CR; a lone
// LF stays inside the line (interface files) unless the databank mode is chosen, which
// ends lines at a lone LF as well (files edited with Linux tools). Each line reports the
// length of its own line end, so callers can count file positions exactly.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace olm {

enum class LineEnds { kInterface, kDatabank };

struct Line {
  std::string_view text;  // without its line end
  size_t offset = 0;      // position of its first byte in the buffer
  size_t end_length = 0;  // 0 (last line without end), 1 (CR or LF) or 2 (CR LF)
};

class LineReader {
 public:
  LineReader(std::string_view buffer, LineEnds mode)
      : buf_(buffer),
        next_cr_(Find('\r', 0)),
        next_lf_(mode == LineEnds::kDatabank ? Find('\n', 0) : npos) {}

  // Gives the next line; false at the end. A final line end is not followed by an
  // empty line.
  bool Next(Line* line) {
    const size_t n = buf_.size();
    if (pos_ >= n) return false;
    const size_t start = pos_;
    // memchr finds each kind of line end fast; a position found once is kept until the
    // reader passes it, so a file with only one kind is not searched again per line.
    if (next_cr_ < start) next_cr_ = Find('\r', start);
    if (next_lf_ < start) next_lf_ = Find('\n', start);
    const size_t end = next_cr_ < next_lf_ ? next_cr_ : next_lf_;
    line->offset = start;
    if (end >= n) {
      line->text = buf_.substr(start);
      line->end_length = 0;
      pos_ = n;
    } else {
      line->text = buf_.substr(start, end - start);
      line->end_length = (buf_[end] == '\r' && end + 1 < n && buf_[end + 1] == '\n') ? 2 : 1;
      pos_ = end + line->end_length;
    }
    return true;
  }

  size_t position() const { return pos_; }

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t Find(char c, size_t from) const {
    if (from >= buf_.size()) return buf_.size();
    const void* hit = std::memchr(buf_.data() + from, c, buf_.size() - from);
    return hit == nullptr ? buf_.size()
                          : static_cast<size_t>(static_cast<const char*>(hit) - buf_.data());
  }

  std::string_view buf_;
  size_t pos_ = 0;
  size_t next_cr_;  // the next CR at or after pos_, or the buffer's size
  size_t next_lf_;  // likewise for LF; npos in interface mode, where LF ends no line
};

}  // namespace olm
