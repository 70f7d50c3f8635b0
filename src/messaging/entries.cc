// Interface entries: appending an entry, reading the top entry and taking it out of the
// file. This project's writers and takers of one file exclude each other with an OS lock
// on the file; the family's other programs append without one, so bytes they add to the
// old file while its top entry is taken are carried over.
#include <cmath>
#include <cstdio>

#include "messaging/file.h"
#include "platform/log_time.h"
#include "platform/text.h"

namespace olm {

namespace {

constexpr std::string_view kInterfaceLog = "TLP_use.log";
// Beside the interface file, so the rename that puts it in place never crosses a file
// system. Only the holder of the file's lock builds it, so one fixed name serves and a
// file found there is the litter of a taker that died.
constexpr std::string_view kReplacementSuffix = ".~tlp";

// Reads from offset to the end of the file; hint is the length expected.
bool ReadToEnd(RandomAccessFile& file, int64_t offset, size_t hint, std::string* out) {
  out->clear();
  std::string chunk;
  size_t want = hint + 1;  // one more byte notices a file that grew
  for (;;) {
    if (!file.Read(offset + static_cast<int64_t>(out->size()), want, &chunk)) return false;
    out->append(chunk);
    if (chunk.size() < want) return true;
    want = 64 * 1024;
  }
}

std::string HexText(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", value);
  return buf;
}

}  // namespace

// Held across one append or one take. Waits for the OS lock on the file that the path
// names when the lock is granted, so a writer that waited while a taker replaced the
// file locks the new one.
class File::EntryLock {
 public:
  EntryLock(Env& env, const std::string& path, bool create) : lock_(env.LockFile(path, create)) {}
  bool held() const { return lock_ != nullptr; }

 private:
  std::unique_ptr<FileLock> lock_;
};

void File::WriteEntry(std::string_view path, std::string_view text) {
  if (Trim(text).empty() || Trim(path).empty()) return;
  const std::string resolved = ResolveInterfacePath(path);
  const std::string fraction = ReadLogFraction(env_);
  int number = 0;
  {
    EntryLock lock(env_, resolved, /*create=*/true);
    FileNumbers::Handle handle = env_.file_numbers().Take();
    number = handle.number();
    const LocalTime now = env_.Now();
    // Header, text and line ends in one write: nobody's entry lands inside ours.
    std::string entry;
    entry.reserve(kEntryHeader.size() + 24 + fraction.size() + text.size());
    entry.append(kEntryHeader)
        .append(DateText(now))
        .append(" ")
        .append(TimeText(now))
        .append(fraction)
        .append("\r\n")
        .append(text)
        .append("\r\n");
    env_.AppendFile(resolved, entry);
  }
  if (file_log_on_) {
    const LocalTime now = env_.Now();
    WriteLog(kInterfaceLog, "Wrote down (" + resolved + ", " + std::to_string(number) + "):\r\n " +
                                std::string(kEntryHeader) + DateText(now) + " " + TimeText(now) +
                                fraction + "| " + std::string(text));
  }
}

std::string File::ReadEntry(std::string_view path) {
  if (Trim(path).empty()) return {};
  const std::string resolved = ResolveInterfacePath(path);
  auto info = env_.Stat(resolved);
  if (!info || info->is_folder || info->length == 0) return {};
  int number = 0;
  {
    FileNumbers::Handle handle = env_.file_numbers().Take();
    number = handle.number();
    if (!env_.ReadFile(resolved, &buffer_)) return {};
  }
  std::string text = ScanTopEntry(buffer_).text;
  if (!text.empty() && file_log_on_) {
    WriteLog(kInterfaceLog,
             "Read (" + resolved + ", " + std::to_string(number) + "): [" + text + "]");
  }
  return text;
}

bool File::ReadLocked(const std::string& resolved, std::unique_ptr<RandomAccessFile>* old) {
  *old = env_.OpenRandomAccess(resolved);
  if (*old == nullptr) return false;
  auto info = env_.Stat(resolved);
  return ReadToEnd(**old, 0, info ? static_cast<size_t>(info->length) : 0, &buffer_);
}

bool File::DeleteTopEntry(std::string_view path) {
  env_.Randomize();
  const std::string resolved = ResolveInterfacePath(path);
  auto info = env_.Stat(resolved);
  if (!info || info->is_folder || info->length == 0) return false;
  EntryLock lock(env_, resolved, /*create=*/false);
  std::unique_ptr<RandomAccessFile> old;
  if (!lock.held() || !ReadLocked(resolved, &old) || buffer_.empty()) return false;
  std::string why;
  return RemoveTop(resolved, *old, buffer_, ScanTopEntry(buffer_).rest, &why);
}

File::Taken File::TakeTopEntry(std::string_view path) {
  Taken taken;
  if (Trim(path).empty()) return taken;
  env_.Randomize();
  const std::string resolved = ResolveInterfacePath(path);
  auto info = env_.Stat(resolved);
  if (!info || info->is_folder || info->length == 0) return taken;
  EntryLock lock(env_, resolved, /*create=*/false);
  std::unique_ptr<RandomAccessFile> old;
  int number = 0;
  {
    FileNumbers::Handle handle = env_.file_numbers().Take();
    number = handle.number();
    if (!lock.held() || !ReadLocked(resolved, &old)) {
      taken.why = "cannot lock or read it";
      return taken;
    }
  }
  if (buffer_.empty()) return taken;
  taken.found = true;
  TopEntry top = ScanTopEntry(buffer_);
  taken.text = std::move(top.text);
  if (!taken.text.empty() && file_log_on_) {
    WriteLog(kInterfaceLog,
             "Read (" + resolved + ", " + std::to_string(number) + "): [" + taken.text + "]");
  }
  // An entry without text goes too once another follows it, or it would stand at the
  // top for ever; a lone one may still be being written by a program without the lock.
  if (taken.text.empty() && !top.has_rest) return taken;
  taken.removed = RemoveTop(resolved, *old, buffer_, top.rest, &taken.why);
  return taken;
}

bool File::RemoveTop(const std::string& resolved, RandomAccessFile& old, std::string_view contents,
                     size_t rest, std::string* why) {
  FileNumbers::Handle swap_number = env_.file_numbers().Take();
  FileNumbers::Handle file_number = env_.file_numbers().Take();
  const std::string swap = MakeSwapPath(resolved);
  const std::string replacement = resolved + std::string(kReplacementSuffix);

  // The entries that stay go into a new file beside the old one, in one write; a last
  // line without its end gets one, so the next entry's header starts a line.
  std::string_view kept = contents.substr(rest);
  env_.DeleteFile(replacement);
  Status written;
  if (!kept.empty() && !kept.ends_with('\r') && !kept.ends_with("\r\n")) {
    written = env_.WriteNewFile(replacement, std::string(kept) + "\r\n");
  } else {
    written = env_.WriteNewFile(replacement, kept);
  }
  if (!written) {
    *why = "cannot write " + replacement + " (" + written.ToString() + ")";
    return false;
  }
  // The old file keeps a second name at the swap path while the new one takes its
  // place. Where no link can be made (the temporary folder on another file system, or
  // missing) the open handle keeps it just as well.
  const bool linked = env_.LinkFile(resolved, swap).ok();
  // Until this rename the old file stands whole at its path; after it, the new one.
  // There is no moment without every entry in the file. The new file is locked before
  // it takes the name, so a writer of ours that comes for it waits for the whole take.
  auto new_lock = env_.LockFile(replacement, /*create=*/false);
  if (!env_.RenameFile(replacement, resolved)) {
    env_.DeleteFile(replacement);
    if (linked) env_.DeleteFile(swap);
    *why = "cannot rename " + replacement + " into place";
    return false;
  }
  // Bytes that a program without the lock appended to the old file after we read it.
  std::string added;
  if (ReadToEnd(old, static_cast<int64_t>(contents.size()), 0, &added) && !added.empty()) {
    env_.AppendFile(resolved, added);
  }
  if (linked) env_.DeleteFile(swap);
  if (file_log_on_) {
    WriteLog(kInterfaceLog, "Deleted top entry from " + resolved + ", " +
                                std::to_string(swap_number.number()) + ", swap " + swap + ", " +
                                std::to_string(file_number.number()));
  }
  return true;
}

std::string File::MakeSwapPath(std::string_view resolved_path) {
  std::string_view name = resolved_path;
  if (size_t cut = name.rfind('\\'); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  for (unsigned attempt = 1;; ++attempt) {
    const unsigned random =
        static_cast<unsigned>(std::nearbyint(static_cast<double>(env_.Rnd()) * 4095.0));
    std::string swap = interface_temp_dir_;
    swap.append("\\TLP.")
        .append(name)
        .append(".")
        .append(HexText(attempt))
        .append(".")
        .append(HexText(random))
        .append(".TMP");
    if (!env_.Stat(swap)) return swap;
  }
}

}  // namespace olm
