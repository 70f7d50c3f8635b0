// Query: the value of one key, from the write cache, the read cache or the file; and the
// operations that clear and drop cache entries.
#include "databank/data.h"
#include "databank/key_scan.h"
#include "text/text.h"

namespace olm {

namespace {

const ValueSlot* FindValue(const CacheFamily<ValueSlot>& family, std::string_view path,
                           const FileStamp& now, std::string_view key) {
  return family.Find([&](const ValueSlot& slot) {
    return StampMatches(slot.stamp, now) && Trim(slot.key) == key && Trim(slot.path) == path;
  });
}

}  // namespace

std::string Data::Query(std::string_view databank, std::string_view key) {
  if (databank.empty() || key.empty()) return {};
  const std::string path = Resolve(databank);
  const std::string_view tkey = Trim(key);
  std::optional<FileInfo> info;
  if (!path.empty()) info = env_.Stat(path);
  if (!info || info->is_folder) {
    if (data_log_on_) {
      WriteIOLog("Database " + TrimCopy(databank) + " serial  Query [" + std::string(tkey) +
                 "] ==>> DATABANK NOT FOUND!!");
    }
    return {};
  }
  const std::string_view tpath = Trim(path);
  if (WriteCacheOn()) {
    if (const ValueSlot* hit = FindValue(caches_.write, tpath, info->stamp, tkey)) {
      std::string value = TrimCopy(hit->value);
      if (data_log_on_) {
        WriteIOLog("Database " + TrimCopy(databank) + " Query [" + std::string(tkey) +
                   "] ==>> DeCached from write cache [" + value + "]");
      }
      return value;
    }
  }
  if (ReadCacheOn()) {
    if (const ValueSlot* hit = FindValue(caches_.read, tpath, info->stamp, tkey)) {
      std::string value = TrimCopy(hit->value);
      if (data_log_on_) {
        WriteIOLog("Database " + TrimCopy(databank) + " Query [" + std::string(tkey) +
                   "] ==>> DeCached from read cache [" + value + "]");
      }
      return value;
    }
  }
  if (info->length == 0) return {};

  std::string value;
  bool found = false;
  FileStamp read_stamp;
  const int file_number = ReadNumbered(path, &read_stamp, info->stamp);
  // A file that cannot be read counts as holding no such key, under the stamp seen first.
  if (file_number == 0) read_stamp = info->stamp;
  if (KeyLine line; file_number > 0 && FindKeyLine(code_page_, read_buffer_, tkey, &line)) {
    found = true;
    value = line.value();
  }
  // A key whose first line holds no value reads as absent, and leaves the file.
  if (found && value.empty()) RemoveEntry(databank, key);

  // Filed under the stamp from before the read: a write that landed during or after it
  // moved the file past that stamp, so the slot cannot answer for the file it left. (A
  // removal of step 8 moves it too: the next Query reads the file once more.)
  if (ReadCacheOn()) {
    caches_.read.Store() = ValueSlot{std::string(tpath), read_stamp, std::string(tkey), value};
  }
  if (data_log_on_) {
    WriteIOLog("Database " + TrimCopy(databank) + " serial " +
               (file_number > 0 ? std::to_string(file_number) : std::string()) + " Query [" +
               std::string(tkey) + "] ==>> [" + value + "]");
  }
  return value;
}

int Data::ReadNumbered(std::string_view path, FileStamp* stamp, const FileStamp& seen) {
  FileNumbers::Handle number = env_.file_numbers().Take();
  return ReadDatabank(std::string(path), &read_buffer_, stamp, seen) ? number.number() : 0;
}

void Data::ClearAllCaches() {
  caches_.read.Clear();
  caches_.write.Clear();
  caches_.line.Clear();
  caches_.serial_count.Clear();
  caches_.line_count.Clear();
}

void Data::DropCacheEntries(std::string_view text) {
  const std::string_view t = Trim(text);
  auto same = [&](std::string_view column) { return code_page_.EqualsIgnoreCase(Trim(column), t); };
  caches_.read.EmptyWhere([&](const ValueSlot& s) { return same(s.path) || same(s.key); });
  caches_.write.EmptyWhere([&](const ValueSlot& s) { return same(s.path) || same(s.key); });
  caches_.line.EmptyWhere([&](const LineSlot& s) { return same(s.databank) || same(s.entry.Key); });
  caches_.serial_count.EmptyWhere(
      [&](const SerialCountSlot& s) { return same(s.databank) || same(s.base_key); });
  caches_.line_count.EmptyWhere([&](const LineCountSlot& s) { return same(s.databank); });
}

}  // namespace olm
