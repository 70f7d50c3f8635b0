// The keyword scan. Reading every field and testing each one costs a call per field; a
// databank of short lines has millions. So the scan searches the raw bytes for the keyword
// first, and walks fields only up to a place where it was found: every field is a piece of
// the file, so a field can hold the keyword only where the bytes hold it. The walk keeps
// its place between hits; across bytes without a hit it jumps to the last field start
// when they hold no double quote (quotes are what make a field run on past a delimiter).
#include "service/keyword_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "service/keyword_finder.h"
#include "text/field_reader.h"

namespace olm {

size_t FileScanInput::Read(char* dst, size_t n) {
  // Straight into the scan's window: the file's bytes are copied once, by the kernel.
  size_t got = 0;
  if (!file_ || !file_->ReadInto(offset_, n, dst, &got)) return 0;
  offset_ += static_cast<int64_t>(got);
  return got;
}

namespace {

bool IsDelimiter(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

// A window on the file: bytes [0, len) of buf stand for the file's bytes from some
// offset on. Positions below are indexes into the window.
class ScanWindow {
 public:
  ScanWindow(ScanInput& input, const KeywordScanOptions& options)
      : input_(input),
        cap_(std::max<size_t>(options.piece_size, 16)),
        max_cap_(std::max(cap_, options.max_field)),
        stop_(options.stop) {
    buf_ = std::make_unique<char[]>(cap_);
  }

  const char* data() const { return buf_.get(); }
  size_t size() const { return len_; }
  bool at_end() const { return eof_; }
  // A stop request ended the reading (at_end is then true too).
  bool stopped() const { return stopped_; }
  // The last Refill found the window full from its start and at its bound: the field
  // there is too long to hold, and nothing was read.
  bool overflowed() const { return overflowed_; }

  // Drops the bytes before keep and reads more behind the rest; the window grows only
  // when keep is its start and it is full, up to its bound. Returns by how much
  // positions moved down.
  size_t Refill(size_t keep) {
    overflowed_ = false;
    if (keep > 0) {
      std::memmove(buf_.get(), buf_.get() + keep, len_ - keep);
      len_ -= keep;
    } else if (len_ == cap_) {
      if (cap_ >= max_cap_) {
        overflowed_ = true;
        return 0;
      }
      const size_t bigger_cap = std::min(cap_ * 2, max_cap_);
      auto bigger = std::make_unique<char[]>(bigger_cap);
      std::memcpy(bigger.get(), buf_.get(), len_);
      buf_ = std::move(bigger);
      cap_ = bigger_cap;
    }
    if (stop_ && stop_()) {
      stopped_ = eof_ = true;
      return keep;
    }
    size_t got = input_.Read(buf_.get() + len_, cap_ - len_);
    if (got == 0) eof_ = true;
    len_ += got;
    return keep;
  }

 private:
  ScanInput& input_;
  std::unique_ptr<char[]> buf_;
  size_t cap_;
  const size_t max_cap_;
  const std::function<bool()>& stop_;
  size_t len_ = 0;
  bool eof_ = false;
  bool stopped_ = false;
  bool overflowed_ = false;
};

// Passes over the field at the window's start, which is too long to hold: its bytes are
// dropped piece by piece, never held whole. Gives where the field ends in the window (at
// its delimiter, which the walk then reads as one more empty field), or the window's
// size at the end of the file or a stop. The same rules as the field reader: leading
// blanks, then a quoted field runs to its closing quote and on to a delimiter.
size_t SkipLongField(ScanWindow& w) {
  size_t i = 0;
  while (i < w.size() && w.data()[i] == ' ') ++i;
  bool quoted = i < w.size() && w.data()[i] == '"';
  if (quoted) ++i;
  while (true) {
    const char* p = w.data();
    if (quoted) {
      if (const void* q = std::memchr(p + i, '"', w.size() - i)) {
        quoted = false;
        i = static_cast<size_t>(static_cast<const char*>(q) - p) + 1;
        continue;
      }
    } else {
      for (; i < w.size(); ++i) {
        if (IsDelimiter(p[i])) return i;
      }
    }
    if (w.at_end()) return w.size();
    w.Refill(w.size());
    i = 0;
  }
}

// A field start at or before limit, as late as cheaply known: the field walk from
// field_start, jumped over bytes without a double quote to just behind their last
// delimiter. (A CR of a CR LF can be that delimiter: the walk then sees one empty field
// more, which never matches.)
size_t AdvanceFieldStart(const ScanWindow& w, size_t field_start, size_t limit) {
  if (limit <= field_start) return field_start;
  const char* p = w.data();
  const std::string_view all(p, w.size());
  if (std::memchr(p + field_start, '"', limit - field_start) == nullptr) {
    for (size_t i = limit; i > field_start; --i) {
      if (IsDelimiter(p[i - 1])) return i;
    }
    return field_start;
  }
  FieldAt field;
  while (field_start < limit && ReadFieldAt(all, field_start, false, &field) &&
         field.next <= limit) {
    field_start = field.next;
  }
  return field_start;
}

}  // namespace

int ScanForKeyword(ScanInput& input, const CodePage& code_page, std::string_view keyword,
                   const std::function<void(std::string_view field)>& on_match,
                   const KeywordScanOptions& options) {
  const KeywordFinder finder(code_page, keyword);
  const size_t overlap = finder.size() > 0 ? finder.size() - 1 : 0;
  if (options.limit <= 0) return 0;
  ScanWindow w(input, options);
  int matches = 0;
  size_t field_start = 0;  // where the field walk stands: the start of a field
  size_t search_from = 0;  // no hit lies between field_start and here
  // Brings more bytes, keeping those from the walk's place on; a field that cannot be
  // held is passed over.
  auto refill = [&] {
    const size_t moved = w.Refill(field_start);
    field_start -= moved;
    search_from -= moved;
    if (w.overflowed()) {
      // Any hit found in it lies inside the field passed over.
      field_start = search_from = SkipLongField(w);
    }
  };
  w.Refill(0);
  while (!w.stopped()) {
    const std::string_view all(w.data(), w.size());
    const size_t hit = finder.Find(w.data(), search_from, w.size());
    if (hit == std::string_view::npos) {
      if (w.at_end()) break;
      // A hit can still begin in the last keyword-length-minus-one bytes.
      search_from = std::max(search_from, w.size() > overlap ? w.size() - overlap : 0);
      field_start = AdvanceFieldStart(w, field_start, search_from);
      refill();
      continue;
    }
    // Walk to the field whose bytes (leading blanks, quotes and all) hold the hit.
    FieldAt field;
    bool complete = true;
    while (true) {
      if (!ReadFieldAt(all, field_start, w.at_end(), &field)) {
        complete = false;
        break;
      }
      if (field.next > hit) break;
      field_start = field.next;
    }
    if (!complete) {
      // The field goes on past the window: bring more and look again. (No hit lies
      // before the one found, so the search may go on from the walk's place.)
      search_from = std::max(search_from, field_start);
      refill();
      continue;
    }
    if (!field.text.empty() && finder.In(field.text)) {
      on_match(field.text);
      if (++matches == options.limit) break;
    }
    field_start = field.next;
    search_from = std::max(search_from, field_start);
    if (field_start >= w.size()) {
      if (w.at_end()) break;
      refill();
    }
  }
  return w.stopped() ? -1 : matches;
}

}  // namespace olm
