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
  ScanWindow(ScanInput& input, size_t piece) : input_(input), cap_(std::max<size_t>(piece, 16)) {
    buf_ = std::make_unique<char[]>(cap_);
  }

  const char* data() const { return buf_.get(); }
  size_t size() const { return len_; }
  bool at_end() const { return eof_; }

  // Drops the bytes before keep and reads more behind the rest; the window grows only
  // when keep is its start and it is full. Returns by how much positions moved down.
  size_t Refill(size_t keep) {
    if (keep > 0) {
      std::memmove(buf_.get(), buf_.get() + keep, len_ - keep);
      len_ -= keep;
    } else if (len_ == cap_) {
      auto bigger = std::make_unique<char[]>(cap_ * 2);
      std::memcpy(bigger.get(), buf_.get(), len_);
      buf_ = std::move(bigger);
      cap_ *= 2;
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
  size_t len_ = 0;
  bool eof_ = false;
};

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
  ScanWindow w(input, options.piece_size);
  int matches = 0;
  if (options.limit <= 0) return 0;
  size_t field_start = 0;  // where the field walk stands: the start of a field
  size_t search_from = 0;  // no hit lies between field_start and here
  w.Refill(0);
  while (true) {
    const std::string_view all(w.data(), w.size());
    const size_t hit = finder.Find(w.data(), search_from, w.size());
    if (hit == std::string_view::npos) {
      if (w.at_end()) break;
      // A hit can still begin in the last keyword-length-minus-one bytes.
      search_from = std::max(search_from, w.size() > overlap ? w.size() - overlap : 0);
      field_start = AdvanceFieldStart(w, field_start, search_from);
      const size_t moved = w.Refill(field_start);
      field_start -= moved;
      search_from -= moved;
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
      const size_t moved = w.Refill(field_start);
      field_start -= moved;
      search_from -= moved;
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
      const size_t moved = w.Refill(field_start);
      field_start -= moved;
      search_from -= moved;
    }
  }
  return matches;
}

}  // namespace olm
