// The keyword scan: a databank file read as comma-delimited fields, in order, stopping
// after a given number of fields that contain the keyword (case ignored). The file is read
// once, in pieces, so memory does not grow with the file: it holds one piece, and a field
// longer than a piece (up to a bound) while it is being looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/env.h"
#include "text/code_page.h"

namespace olm {

// Where the scan's bytes come from: the file, from its start, piece by piece.
class ScanInput {
 public:
  virtual ~ScanInput() = default;
  // Reads up to n bytes into dst; 0 at the end (or when the file cannot be read further).
  virtual size_t Read(char* dst, size_t n) = 0;
};

// An open file, from its start; no file (nullptr) reads as empty.
class FileScanInput : public ScanInput {
 public:
  explicit FileScanInput(std::unique_ptr<RandomAccessFile> file) : file_(std::move(file)) {}
  size_t Read(char* dst, size_t n) override;

 private:
  std::unique_ptr<RandomAccessFile> file_;
  int64_t offset_ = 0;
};

struct KeywordScanOptions {
  size_t piece_size = 256 * 1024;
  int limit = 20;
  // A field longer than this is passed over unread (it never matches), so no text of a
  // databank makes the scan hold more than about this much.
  size_t max_field = 1024 * 1024;
  // Asked before each piece is read; true ends the scan there (a close request).
  std::function<bool()> stop = nullptr;
};

// Calls on_match with each field that contains the keyword (a view valid during the
// call), at most options.limit times; returns the number of matches reported, or -1
// when options.stop ended the scan. An empty keyword matches every non-empty field; an
// empty field never matches.
int ScanForKeyword(ScanInput& input, const CodePage& code_page, std::string_view keyword,
                   const std::function<void(std::string_view field)>& on_match,
                   const KeywordScanOptions& options = {});

}  // namespace olm
