// Set: the store's one write. It skips writes the write cache or the file already hold,
// appends a new key, overwrites a value in place when it fits the old one's room, and
// otherwise rewrites the databank whole. Every road holds the write lock from its read
// to its last byte, and a rewrite replaces the file in one rename, so readers always
// find a whole databank.
#include <algorithm>

#include "databank/data.h"
#include "databank/journal.h"
#include "databank/key_scan.h"
#include "databank/write_lock.h"
#include "files/replace_file.h"
#include "text/text.h"

namespace olm {

namespace {

constexpr std::string_view kRemoving = "Removing. ";
constexpr std::string_view kAppending = "Appending. ";
constexpr std::string_view kOverwriting = "Overwriting existant. ";
constexpr std::string_view kInscribing = "Inscribing. ";
constexpr std::string_view kStandard = "Doesn't fit in or is empty (using standard method). ";
constexpr std::string_view kAlreadyRecorded = " Value already recorded. Aborting write.";

// The kept lines of a rewrite: blank lines, lines whose trimmed text begins or ends with
// "=", and every line of the key go; the rest stay as they were, each ending in CR LF.
std::string RewrittenLines(const CodePage& cp, std::string_view contents, std::string_view key) {
  std::string out;
  out.reserve(contents.size() + 2);
  // Kept lines that already end in CR LF are copied in runs, not one by one.
  size_t run_begin = 0, run_end = 0;
  auto flush = [&] {
    out.append(contents.substr(run_begin, run_end - run_begin));
    run_begin = run_end = 0;
  };
  LineReader reader(contents, LineEnds::kDatabank);
  Line line;
  while (reader.Next(&line)) {
    std::string_view trimmed = Trim(line.text);
    if (trimmed.empty() || trimmed.front() == '=' || trimmed.back() == '=') continue;
    size_t eq = line.text.find('=');
    if (eq != std::string_view::npos) {
      std::string_view line_key = Trim(line.text.substr(0, eq));
      if (line_key.size() == key.size() && cp.EqualsIgnoreCase(line_key, key)) continue;
    }
    if (line.end_length == 2) {
      if (run_end != line.offset) {
        flush();
        run_begin = line.offset;
      }
      run_end = line.offset + line.text.size() + 2;
    } else {
      flush();
      out.append(line.text).append("\r\n");
    }
  }
  flush();
  return out;
}

// Writes the value over the old one's room, in place. Only the bytes that differ count,
// and they go out as one span in one write. Gives the count; *status tells whether the
// write landed.
int Inscribe(Env& env, std::string_view path, const KeyLine& line, std::string_view written,
             Status* status) {
  const std::string_view old = line.text.substr(line.equals + 1);
  int differing = 0;
  size_t first = written.size(), last = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    if (old[i] != written[i]) {
      ++differing;
      first = std::min(first, i);
      last = i;
    }
  }
  if (differing > 0) {
    const size_t at = line.offset + line.equals + 1 + first;
    *status = OverwriteJournaled(env, std::string(path), static_cast<int64_t>(at),
                                 old.substr(first, last - first + 1),
                                 written.substr(first, last - first + 1));
  }
  return differing;
}

}  // namespace

std::string_view EntryRefusal(std::string_view key, std::string_view value) {
  if (key.find_first_of("=\r\n") != std::string_view::npos) {
    return "the key holds \"=\", CR or LF";
  }
  if (value.find_first_of("\r\n") != std::string_view::npos) return "the value holds CR or LF";
  return {};
}

std::string AppendedEntry(char last, std::string_view key, std::string_view value) {
  std::string add;
  add.reserve(key.size() + value.size() + 5);
  if (last != '\0' && !IsLineEnd(last)) add.append("\r\n");
  add.append(key).append("=").append(value).append("\r\n");
  return add;
}

bool Data::Writable(std::string_view databank, std::string_view operation, std::string_view key,
                    std::string_view value) {
  const std::string_view why = EntryRefusal(key, value);
  if (why.empty()) return true;
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " " + std::string(operation) + " [" +
               ShowLineEnds(key) + "], [" + ShowLineEnds(value) +
               "] ==>> NOT WRITTEN: " + std::string(why));
  }
  return false;
}

FileStamp Data::StampAfterWrite(std::string_view path, const FileStamp& before, int64_t length,
                                bool same_file) {
  // No write: the stamp from before the read vouches for what was read (a change since
  // moved the file past it).
  if (length < 0) return before;
  // The family's other programs write without our lock, so the stamp taken now may
  // already hold another write behind ours. It is ours only when it shows the length our
  // write left (and the same file, for a write that kept it); otherwise no stamp, and
  // nothing is cached. (Another write that keeps the length within the clock's tick is
  // beyond what any stamp can tell.)
  const FileStamp now = StampNow(path);
  if (!now.valid() || now.length != length) return {};
  if (same_file && before.valid() && (now.device != before.device || now.inode != before.inode)) {
    return {};
  }
  return now;
}

void Data::Set(std::string_view databank, std::string_view key, std::string_view value) {
  SetAndTell(databank, key, value);
}

namespace {

Status NamesNothing(std::string_view operation, std::string_view databank) {
  return Status::Error(std::string(operation) + " " + std::string(databank),
                       "the path names no file");
}

}  // namespace

Data::SetOutcome Data::SetAndTell(std::string_view databank, std::string_view key,
                                  std::string_view value) {
  WriteRecord record(*this, databank);
  if (Trim(databank).empty() || Trim(key).empty()) return {};
  const std::string path = Resolve(databank);
  if (path.empty() || path.back() == '\\') {
    NoteWrite(NamesNothing("Set", databank));
    return {};
  }
  if (!Writable(databank, "Set", key, value)) {
    NoteWrite(Status::Error("Set " + std::string(databank), EntryRefusal(key, value)));
    return {};
  }
  const std::string_view tkey = Trim(key);
  const std::string_view tvalue = Trim(value);
  const std::string_view tpath = Trim(path);

  std::string methods;
  std::string written(value);  // the value as written (padded when inscribed)
  int new_file_number = 0, swap_file_number = 0, bytes_inscribed = 0;
  bool standard = false;
  Status status;  // of the write, when one was made

  if (tvalue.empty()) {
    methods = kRemoving;
    standard = true;
  } else if (WriteCacheOn()) {
    FileStamp now = StampNow(path);
    const ValueSlot* hit = caches_.write.Find([&](const ValueSlot& s) {
      return StampMatches(s.stamp, now) && Trim(s.path) == tpath && Trim(s.key) == tkey &&
             Trim(s.value) == tvalue;
    });
    if (hit != nullptr) {
      if (data_log_on_) {
        WriteIOLog("Database " + std::string(tpath) + " Set [" + std::string(tkey) +
                   "] ==>> DeCached from write cache [" + TrimCopy(hit->value) +
                   "] value already recorded");
      }
      return {true, hit->stamp};
    }
  }

  WriteLock lock(*this, databank, path, /*create=*/!value.empty());
  status = lock.Held();
  std::string contents;
  FileStamp before;
  const bool exists = status.ok() && env_.ReadFileStamped(path, &contents, &before).ok();
  // The length our write alone leaves the file at (-1: it makes no write), and whether
  // it keeps the file (not a replacement): what the stamp after it must show.
  int64_t length_after = -1;
  bool same_file = true;

  if (!standard && status.ok()) {
    KeyLine line;
    if (!exists || !FindKeyLine(code_page_, contents, tkey, &line)) {
      methods = kAppending;
      const std::string entry =
          AppendedEntry(contents.empty() ? '\0' : contents.back(), key, value);
      length_after = static_cast<int64_t>(contents.size() + entry.size());
      status = AppendJournaled(env_, path, entry);
    } else if (code_page_.EqualsIgnoreCase(line.value(), tvalue)) {
      methods = kAlreadyRecorded;
    } else {
      methods = kOverwriting;
      const size_t room = line.length - line.equals - 1;
      if (value.size() > room) {
        standard = true;
      } else {
        methods += kInscribing;
        if (written.size() < room) {
          written.resize(room, ' ');
          methods += "String enlarged (to " + std::to_string(room) + " bytes). ";
        }
        length_after = static_cast<int64_t>(contents.size());
        bytes_inscribed = Inscribe(env_, path, line, written, &status);
      }
    }
  }

  if (standard && status.ok()) {
    methods += kStandard;
    if (data_log_on_) {
      WriteIOLog("Database [" + std::string(databank) + "] ==>> allocated swap [" +
                 lock.swap_path() + "]");
    }
    std::string next;
    if (exists) {
      FileNumbers::Handle new_file = env_.file_numbers().Take();
      FileNumbers::Handle swap_file = env_.file_numbers().Take();
      new_file_number = new_file.number();
      swap_file_number = swap_file.number();
      next = RewrittenLines(code_page_, contents, tkey);
    }
    if (!value.empty()) next.append(tkey).append("=").append(tvalue).append("\r\n");
    if (exists || !value.empty()) {
      // Lines another program appends meanwhile are kept after ours (the file is then
      // longer than our write alone, and the stamp after it is not cached).
      length_after = static_cast<int64_t>(next.size());
      same_file = false;
      ReplaceOptions options;
      options.made_from = exists ? static_cast<int64_t>(contents.size()) : -1;
      status = ReplaceFile(env_, path, next, lock.file_lock(), options);
    }
  }

  // Only a write that landed goes into the cache: a failed one left the file as it
  // was, and a slot stored under its unchanged stamp would answer with a value that the
  // file does not hold.
  SetOutcome outcome;
  if (status.ok()) {
    outcome = {true, StampAfterWrite(path, exists ? before : FileStamp{}, length_after, same_file)};
    if (WriteCacheOn() && outcome.stamp.valid()) {
      caches_.write.Store() =
          ValueSlot{std::string(tpath), outcome.stamp, std::string(key), written};
    }
  }
  lock.Release();
  NoteWrite(status);

  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(new_file_number) +
               " Set [" + std::string(key) + "], [" + written + "]");
    WriteIOLog(" Methods: " + methods);
    WriteIOLog(" Swap serial " + std::to_string(swap_file_number) + " Set");
    WriteIOLog(" Bytes inscribed " + std::to_string(bytes_inscribed));
    if (!status.ok()) WriteIOLog(" !!! Write failed: " + status.ToString());
  }
  return outcome;
}

}  // namespace olm
