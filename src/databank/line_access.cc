// Line access: a databank's lines by position (QueryByLineNumber) and their count
// (NumberOfLines), each with its cache. Lines are numbered as the databank line reader
// yields them, a lone LF ending a line as CR LF does.
#include "databank/data.h"
#include "text/text.h"

namespace olm {

namespace {

// Lines the reader yields, less a final empty one (the line end of the line before it
// was the file's last).
struct LineTally {
  int32_t lines = 0;
  bool last_empty = false;
  int32_t count() const { return lines - (last_empty ? 1 : 0); }
};

// The tally of the lines the databank line reader yields from text (CR LF, a lone CR and a
// lone LF each end one; a final line end is not followed by a line), found by counting
// line ends instead of splitting: counting is all NumberOfLines does. The blocks have a
// fixed length and byte-wide counters so the compiler turns them into vector code.
LineTally TallyLines(std::string_view text) {
  const size_t n = text.size();
  if (n == 0) return {};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  constexpr size_t kBlock = 128;  // no counter of a block can pass 255
  size_t lf = 0, cr = 0, crlf = 0;
  size_t i = 0;
  // Whole blocks while the byte after the block exists, for the CR LF test of its last.
  for (; i + kBlock < n; i += kBlock) {
    const unsigned char* b = p + i;
    uint8_t block_lf = 0, block_cr = 0, block_crlf = 0;
    for (size_t j = 0; j < kBlock; ++j) {
      block_lf += b[j] == '\n';
      block_cr += b[j] == '\r';
      block_crlf += (b[j] == '\r') & (b[j + 1] == '\n');
    }
    lf += block_lf;
    cr += block_cr;
    crlf += block_crlf;
  }
  for (; i < n; ++i) {
    lf += p[i] == '\n';
    cr += p[i] == '\r';
    if (i + 1 < n) crlf += (p[i] == '\r') & (p[i + 1] == '\n');
  }
  auto is_end = [](unsigned char c) { return IsLineEnd(static_cast<char>(c)); };
  LineTally tally;
  const bool open_last = !is_end(p[n - 1]);  // a last line without its line end
  tally.lines = static_cast<int32_t>(lf + cr - crlf + (open_last ? 1 : 0));
  if (!open_last) {
    // The final line end begins at its CR when it is a CR LF.
    const size_t end_start = (n >= 2 && p[n - 2] == '\r' && p[n - 1] == '\n') ? n - 2 : n - 1;
    tally.last_empty = end_start == 0 || is_end(p[end_start - 1]);
  }
  return tally;
}

}  // namespace

LineEntry Data::QueryByLineNumber(std::string_view databank, int32_t line_number) {
  const std::string path = Resolve(databank);
  if (path.empty() || path.back() == '\\') return {};
  // The stamp is taken before the read: when the file changes meanwhile, what we store
  // never matches, so a stamp never vouches for a content it does not describe.
  const std::optional<FileInfo> info = env_.Stat(path);
  if (!info || info->is_folder || info->length == 0) return {};
  const std::string number_text = std::to_string(line_number);
  if (ReadCacheOn()) {
    const LineSlot* hit = caches_.line.Find([&](const LineSlot& s) {
      return s.databank == databank && s.line == line_number && StampMatches(s.stamp, info->stamp);
    });
    if (hit != nullptr) {
      if (data_log_on_) {
        WriteIOLog("Database " + std::string(databank) + " Query by linenumber [" + number_text +
                   "] ==>> DeCached [" + hit->entry.Key + " = " + hit->entry.Value + "]");
      }
      return hit->entry;
    }
  }

  LineEntry result;
  bool found = false;
  LineTally tally;
  const int file_number = ReadLines(path, [&](const Line& line) {
    ++tally.lines;
    tally.last_empty = line.text.empty();
    if (tally.lines != line_number) return true;
    // Only an entry line can be the answer; any other line at the number leaves the
    // line unfound, so the whole file is read and counted.
    const size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) return true;
    result.Key = Trim(line.text.substr(0, eq));
    result.Value = Trim(line.text.substr(eq + 1));
    found = true;
    return false;
  });
  const bool read = file_number > 0;
  // A read that failed describes nothing worth keeping.
  if (read && ReadCacheOn()) {
    if (!found) {
      LineCountSlot& count = caches_.line_count.Store();
      count.databank = databank;
      count.stamp = info->stamp;
      count.count = tally.count();
    }
    LineSlot& slot = caches_.line.Store();
    slot.databank = databank;
    slot.stamp = info->stamp;
    slot.line = line_number;
    slot.entry = result;
  }
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(file_number) +
               " QueryByLineNumber [" + number_text + "] ==>> [" + result.Key + "=" + result.Value +
               "]");
  }
  return result;
}

int32_t Data::NumberOfLines(std::string_view databank) {
  const std::string path = Resolve(databank);
  if (path.empty()) return 0;
  const std::optional<FileInfo> info = env_.Stat(path);
  if (!info || info->is_folder || info->length == 0) return 0;
  if (ReadCacheOn()) {
    const LineCountSlot* hit = caches_.line_count.Find([&](const LineCountSlot& s) {
      return s.databank == databank && StampMatches(s.stamp, info->stamp);
    });
    if (hit != nullptr) return hit->count;
  }

  const int file_number = ReadNumbered(path);
  const bool read = file_number > 0;
  const LineTally tally = read ? TallyLines(read_buffer_) : LineTally{};
  if (read && ReadCacheOn()) {
    LineCountSlot& slot = caches_.line_count.Store();
    slot.databank = databank;
    slot.stamp = info->stamp;
    slot.count = tally.count();
  }
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(file_number) +
               "(number of lines) ==>> [" + std::to_string(tally.count()) + "]");
  }
  return tally.count();
}

}  // namespace olm
