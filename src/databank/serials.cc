// Serial lists: values kept under one base key as the numbered keys B1, B2, B3, ...
// without gaps. Counting a list is cached (the serial-count cache), so a run of appends
// to one list counts it once; every change goes through Set and RemoveEntry, except the
// two that rewrite or append themselves under the write lock.
#include <limits>

#include "databank/data.h"
#include "databank/journal.h"
#include "databank/write_lock.h"
#include "files/replace_file.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace olm {

namespace {

// Serial n of a base key: the base key as passed, followed directly by n.
std::string SerialKey(std::string_view base_key, int32_t n) {
  std::string key(base_key);
  key += std::to_string(n);
  return key;
}

std::string_view TrimLeading(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// The number n from 1 to count for which key (trimmed) is serial n of the list, as Query
// compares keys (trimmed, ignoring case); 0 when it is none of them. stem is the base
// key without its leading blanks, which is how Query sees the start of every serial key.
int32_t SerialNumberOf(const CodePage& cp, std::string_view key, std::string_view stem,
                       int32_t count) {
  if (key.size() <= stem.size() || !cp.EqualsIgnoreCase(key.substr(0, stem.size()), stem)) {
    return 0;
  }
  const std::string_view digits = key.substr(stem.size());
  // Serial keys are written in plain decimal: no sign, no leading zero.
  if (digits.size() > 10 || digits[0] == '0') return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= count ? static_cast<int32_t>(n) : 0;
}

}  // namespace

int32_t Data::NextFreeSerial(std::string_view databank, std::string_view base_key) {
  return CountSerials(databank, base_key).next;
}

Data::SerialCount Data::CountSerials(std::string_view databank, std::string_view base_key) {
  const std::string path = Resolve(databank);
  // Taken before counting: should the file change while we count, the slot stored
  // below never matches, so it can never hand out a count of another content.
  const FileStamp stamp = ReadCacheOn() ? StampNow(path) : FileStamp{};
  if (ReadCacheOn()) {
    const SerialCountSlot* hit = caches_.serial_count.Find([&](const SerialCountSlot& s) {
      return s.databank == databank && s.base_key == base_key && StampMatches(s.stamp, stamp);
    });
    if (hit != nullptr) return SerialCount{hit->number, hit->ends_list};
  }
  SerialCount count;
  while (!Query(databank, SerialKey(base_key, count.next)).empty()) ++count.next;
  // Only an append's cached count asks whether the list ends here.
  count.ends_list = WriteCacheOn() && !HasSerialAbove(path, base_key, count.next);
  if (ReadCacheOn()) {
    SerialCountSlot& slot = caches_.serial_count.Store();
    slot.databank = databank;
    slot.stamp = stamp;
    slot.base_key = base_key;
    slot.number = count.next;
    slot.ends_list = count.ends_list;
  }
  return count;
}

bool Data::HasSerialAbove(const std::string& path, std::string_view base_key, int32_t n) {
  if (path.empty() || !ReadDatabank(path, &read_buffer_)) return false;
  const std::string_view stem = TrimLeading(base_key);
  LineReader reader(read_buffer_, LineEnds::kDatabank);
  Line line;
  while (reader.Next(&line)) {
    const size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.text.substr(0, eq));
    if (SerialNumberOf(code_page_, key, stem, std::numeric_limits<int32_t>::max()) > n) {
      return true;
    }
  }
  return false;
}

void Data::AppendSerial(std::string_view databank, std::string_view base_key,
                        std::string_view value) {
  WriteRecord record(*this, databank);
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " Append serial [" + std::string(base_key) +
               "] [" + std::string(value) + "]");
  }
  const SerialCount count = CountSerials(databank, base_key);
  const int32_t n = count.next;
  const std::string key = SerialKey(base_key, n);
  const SetOutcome written = SetAndTell(databank, key, value);
  // A write that did not land leaves the count as it was: count again next time. So
  // does a write that filled a gap of the list: the serials above it are taken, and the
  // next free number is found by counting.
  if (!WriteCacheOn() || !written.landed || !written.stamp.valid() || !count.ends_list) return;
  // The count is stored under the stamp of our own write, which Set gives only when it
  // shows our write alone. A stamp taken here could already describe another writer's
  // append and make the next append overwrite that writer's serial.
  SerialCountSlot& slot = caches_.serial_count.Store();
  slot.databank = databank;
  slot.stamp = written.stamp;
  slot.base_key = base_key;
  // A value of blanks leaves serial n empty, and an empty serial is free.
  slot.number = Trim(value).empty() ? n : n + 1;
  slot.ends_list = true;
}

void Data::SimpleAddSerial(std::string_view databank, std::string_view base_key,
                           std::string_view value, int32_t number) {
  WriteRecord record(*this, databank);
  const std::string key = TrimCopy(base_key) + std::to_string(number);
  if (!Writable(databank, "SimpleAddSerial", key, value)) {
    NoteWrite(Status::Error("SimpleAddSerial " + std::string(databank), EntryRefusal(key, value)));
    return;
  }
  RemoveEntry(databank, key);
  const std::string path = Resolve(databank);
  int file_number = 0;
  Status status;
  if (!path.empty() && path.back() != '\\') {
    // Under the lock like every write of the store, so the line cannot land in a file
    // that a rewrite is about to replace.
    WriteLock lock(*this, databank, path, /*create=*/true);
    status = lock.Held();
    // Only the last byte is read: it tells whether the last line is still open.
    char last = '\0';
    if (auto info = env_.Stat(path); info && !info->is_folder && info->length > 0) {
      size_t got = 0;
      if (auto file = env_.OpenRandomAccess(path);
          !file || !file->ReadInto(info->length - 1, 1, &last, &got) || got != 1) {
        last = '\0';
      }
    }
    const std::string add = AppendedEntry(last, key, value);
    FileNumbers::Handle handle = env_.file_numbers().Take();
    if (status.ok()) status = AppendJournaled(env_, path, add);
    if (status.ok()) file_number = handle.number();
  } else {
    status = Status::Error("SimpleAddSerial " + std::string(databank), "the path names no file");
  }
  NoteWrite(status);
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(file_number) +
               " SimpleAddSerial [" + std::string(base_key) + "], [" + std::string(value) + "]");
    if (!status.ok()) WriteIOLog(" !!! Write failed: " + status.ToString());
  }
}

Data::SerialMatch Data::ScanSerials(std::string_view databank, std::string_view base_key,
                                    std::string_view value, int32_t count) {
  SerialMatch match;
  int file_number = 0;
  const std::string path = Resolve(databank);
  if (env_.FileExists(path)) {
    const std::string_view tbase = Trim(base_key);
    const std::string_view tvalue = Trim(value);
    const std::string_view stem = TrimLeading(base_key);
    // The last matching line wins, so the whole file is read.
    file_number = ReadLines(path, [&](const Line& line) {
      const size_t eq = line.text.find('=');
      if (eq == std::string_view::npos) return true;
      if (!code_page_.EqualsIgnoreCase(Trim(line.text.substr(eq + 1)), tvalue)) return true;
      const std::string_view key = Trim(line.text.substr(0, eq));
      if (!code_page_.ContainsIgnoreCase(key, tbase)) return true;
      match.key = key;
      if (int32_t n = SerialNumberOf(code_page_, key, stem, count)) match.number = n;
      return true;
    });
  }
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(file_number) +
               " FindSerial ==>> [" + match.key + "]");
  }
  return match;
}

std::string Data::FindSerial(std::string_view databank, std::string_view base_key,
                             std::string_view value) {
  return ScanSerials(databank, base_key, value, 0).key;
}

int32_t Data::FindSerialNumber(std::string_view databank, std::string_view base_key,
                               std::string_view value) {
  const std::string key = FindSerial(databank, base_key, value);
  if (key.size() <= base_key.size()) return 0;
  return LeadingNumber(std::string_view(key).substr(base_key.size()));
}

void Data::RemoveSerial(std::string_view databank, std::string_view base_key,
                        std::string_view value) {
  WriteRecord record(*this, databank);
  const int32_t count = NextFreeSerial(databank, base_key) - 1;
  if (count <= 0) return;
  // Only a serial of the list itself is changed: a value that no serial holds (though
  // another key containing the base key may) changes nothing.
  const SerialMatch match = ScanSerials(databank, base_key, value, count);
  if (match.number == 0) return;
  const std::string last_key = SerialKey(base_key, count);
  if (match.number != count) {
    Set(databank, SerialKey(base_key, match.number), Query(databank, last_key));
  }
  RemoveEntry(databank, last_key);
}

void Data::RemoveSerialNumber(std::string_view databank, std::string_view base_key,
                              int32_t number) {
  WriteRecord record(*this, databank);
  const int32_t count = NextFreeSerial(databank, base_key) - 1;
  if (number < 1 || number > count) return;
  const std::string last_key = SerialKey(base_key, count);
  if (number != count) Set(databank, SerialKey(base_key, number), Query(databank, last_key));
  RemoveEntry(databank, last_key);
}

void Data::RemoveAllSerials(std::string_view databank, std::string_view base_key) {
  WriteRecord record(*this, databank);
  const std::string path = Resolve(databank);
  // The same locked, crash-safe rewrite as Set's: the databank is read under the lock
  // and replaced in one rename, so it is never missing or partial, and a swap file
  // left behind by a crashed writer holds no content that only it had.
  WriteLock lock(*this, databank, path, /*create=*/false);
  if (data_log_on_) {
    WriteIOLog("Database [" + std::string(databank) + "] ==>> allocated swap [" + lock.swap_path() +
               "]");
  }
  std::string contents;
  if (path.empty() || !lock.Held().ok() || !env_.ReadFile(path, &contents).ok()) {
    lock.Release();
    if (data_log_on_) {
      WriteIOLog("Database " + std::string(databank) + " serial 0 RemoveAllSerials [" +
                 std::string(base_key) + "] DATABANK NOT FOUND!!");
    }
    return;
  }
  int new_file_number = 0, swap_file_number = 0;
  Status status;
  {
    FileNumbers::Handle new_file = env_.file_numbers().Take();
    FileNumbers::Handle swap_file = env_.file_numbers().Take();
    new_file_number = new_file.number();
    swap_file_number = swap_file.number();
    // Every entry whose key contains the base key goes; every other line stays as it
    // was, lines without "=" included.
    const std::string_view tbase = Trim(base_key);
    std::string next;
    next.reserve(contents.size() + 2);
    LineReader reader(contents, LineEnds::kDatabank);
    Line line;
    while (reader.Next(&line)) {
      const size_t eq = line.text.find('=');
      if (eq != std::string_view::npos &&
          code_page_.ContainsIgnoreCase(Trim(line.text.substr(0, eq)), tbase)) {
        continue;
      }
      next.append(line.text).append("\r\n");
    }
    // Nothing to remove and nothing to mend: the file, and every cache of it, stays.
    if (next != contents) {
      // Lines another program appends meanwhile are kept after ours.
      ReplaceOptions options;
      options.made_from = static_cast<int64_t>(contents.size());
      status = ReplaceFile(env_, path, next, lock.file_lock(), options);
    }
  }
  lock.Release();
  NoteWrite(status);
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(new_file_number) +
               " RemoveAllSerials [" + std::string(base_key) + "]");
    WriteIOLog("Swap serial " + std::to_string(swap_file_number) + " RemoveAllSerials");
    if (!status.ok()) WriteIOLog(" !!! Write failed: " + status.ToString());
  }
}

}  // namespace olm
