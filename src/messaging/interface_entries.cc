// Interface entries: appending an entry, reading the top entry and taking it out of the
// file. This project's writers and takers of one file exclude each other with an OS lock
// on the file; the family's other programs append without one, so bytes they add to the
// old file while its top entry is taken are carried over.
#include <cmath>
#include <cstdio>

#include "files/file_write_lock.h"
#include "files/log_time.h"
#include "files/replace_file.h"
#include "messaging/file.h"
#include "text/text.h"

namespace olm {

namespace {

constexpr std::string_view kInterfaceLog = "TLP_use.log";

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

// The family's marker of a take: a second name of the interface file at a free swap path
// in the temporary folder while its top entry is taken out. Where no link can be made
// (the temporary folder on another file system, or missing) the take goes on under the
// OS lock alone; the open handle on the old file keeps it just as well.
class File::SwapMarker : public LockMarker {
 public:
  explicit SwapMarker(File& file) : file_(file) {}
  bool Take(std::string_view path, bool /*os_locked*/) override {
    swap_ = file_.MakeSwapPath(path);
    taken_ = file_.env_.LinkFile(path, swap_).ok();
    return taken_;
  }
  // A marker that cannot be removed is a stray link; the take itself is done.
  void Release() override { file_.env_.DeleteFile(swap_).IgnoreError(); }
  // Puts the old file, which the marker still names, back at path.
  Status Restore(std::string_view path) {
    if (!taken_)
      return Status::Error("restore " + std::string(path), "no marker names the old file");
    return file_.env_.RenameFile(swap_, path);
  }
  const std::string& swap_path() const { return swap_; }

 private:
  File& file_;
  std::string swap_;
  bool taken_ = false;
};

Status File::WriteEntry(std::string_view path, std::string_view text) {
  if (Trim(text).empty() || Trim(path).empty()) return Status::OK();
  const std::string resolved = ResolveInterfacePath(path);
  if (const std::string_view why = WhyNotOneEntry(text); !why.empty()) {
    if (file_log_on_) {
      WriteLog(kInterfaceLog, "Refused to write down (" + resolved + "): " + std::string(why) +
                                  ": " + ShowLineEnds(text));
    }
    return Status::Error("write an entry into " + resolved, why);
  }
  const std::string fraction = ReadLogFraction(env_);
  FileNumbers::Handle handle = env_.file_numbers().Take();
  const int number = handle.number();
  const LocalTime now = env_.Now();
  // Header, text and line ends in one write through a handle that holds the file's OS
  // lock: nobody's entry lands inside ours, and no take of ours runs meanwhile.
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
  Status written = env_.AppendLocked(resolved, entry);
  handle.Release();
  if (!written.ok()) {
    if (file_log_on_) {
      WriteLog(kInterfaceLog, "Could not write down (" + resolved + ", " + std::to_string(number) +
                                  "): " + written.ToString() + "\r\n " + std::string(text));
    }
    return written;
  }
  if (file_log_on_) {
    const LocalTime logged = env_.Now();  // read anew for the log line
    WriteLog(kInterfaceLog, "Wrote down (" + resolved + ", " + std::to_string(number) + "):\r\n " +
                                std::string(kEntryHeader) + DateText(logged) + " " +
                                TimeText(logged) + fraction + "| " + std::string(text));
  }
  return written;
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
  SwapMarker swap(*this);
  FileWriteLock lock(env_, resolved, /*create=*/false, &swap);
  std::unique_ptr<RandomAccessFile> old;
  if (!lock.os_locked() || !ReadLocked(resolved, &old) || buffer_.empty()) return false;
  std::string why;
  return RemoveTop(resolved, *old, ScanTopEntry(buffer_).rest, lock, swap, &why);
}

File::Taken File::TakeTopEntry(std::string_view path) {
  Taken taken;
  if (Trim(path).empty()) return taken;
  env_.Randomize();
  const std::string resolved = ResolveInterfacePath(path);
  auto info = env_.Stat(resolved);
  if (!info || info->is_folder || info->length == 0) return taken;
  SwapMarker swap(*this);
  FileWriteLock lock(env_, resolved, /*create=*/false, &swap);
  std::unique_ptr<RandomAccessFile> old;
  int number = 0;
  {
    FileNumbers::Handle handle = env_.file_numbers().Take();
    number = handle.number();
    if (!lock.os_locked()) return taken;  // gone since the look at its length
    if (!ReadLocked(resolved, &old)) {
      taken.why = "cannot read it";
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
  taken.removed = RemoveTop(resolved, *old, top.rest, lock, swap, &taken.why);
  return taken;
}

bool File::RemoveTop(const std::string& resolved, RandomAccessFile& old, size_t rest,
                     FileWriteLock& lock, SwapMarker& swap, std::string* why) {
  FileNumbers::Handle swap_number = env_.file_numbers().Take();
  FileNumbers::Handle file_number = env_.file_numbers().Take();
  // The entries that stay, in one write; a last line without its end gets one, so the
  // next entry's header starts a line.
  const size_t read_length = buffer_.size();
  std::string_view kept = std::string_view(buffer_).substr(rest);
  if (!kept.empty() && !kept.ends_with('\r') && !kept.ends_with("\r\n")) {
    buffer_.append("\r\n");
    kept = std::string_view(buffer_).substr(rest);
  }
  const std::string_view old_bytes = std::string_view(buffer_).substr(0, read_length);
  // Built beside the file and renamed over it: until the rename the old file stands
  // whole at its path, after it the new one, so a process killed at any moment leaves
  // every entry in the file. No sync: the take runs for every message, and a killed
  // process is what it must survive.
  if (Status s = ReplaceFile(env_, resolved, kept, lock, ReplaceSync::kNoSync); !s.ok()) {
    *why = s.ToString();
    return false;
  }
  // Bytes that a program without the lock appended to the old file after we read it go
  // on into the new one. When they cannot, the take is undone: the old file, with them,
  // goes back to the path, so nothing another program wrote is lost.
  std::string added;
  if (!ReadToEnd(old, static_cast<int64_t>(read_length), 0, &added)) {
    Status s = UndoTake(resolved, old_bytes, kept.size(), lock, swap, {});
    *why = "cannot read what was added meanwhile" + (s.ok() ? "" : "; " + s.ToString());
    if (file_log_on_) WriteLog(kInterfaceLog, "Kept the top entry of " + resolved + ": " + *why);
    return false;
  }
  if (!added.empty()) {
    if (Status s = env_.AppendFile(resolved, added); !s.ok()) {
      *why = "cannot carry over what was added meanwhile: " + s.ToString();
      if (Status undo = UndoTake(resolved, old_bytes, kept.size(), lock, swap, added); !undo.ok()) {
        *why += "; " + undo.ToString();
      }
      if (file_log_on_) WriteLog(kInterfaceLog, "Kept the top entry of " + resolved + ": " + *why);
      return false;
    }
  }
  if (file_log_on_) {
    WriteLog(kInterfaceLog, "Deleted top entry from " + resolved + ", " +
                                std::to_string(swap_number.number()) + ", swap " +
                                swap.swap_path() + ", " + std::to_string(file_number.number()));
  }
  return true;
}

Status File::UndoTake(const std::string& resolved, std::string_view old_bytes, size_t kept_length,
                      FileWriteLock& lock, SwapMarker& swap, std::string_view added) {
  // Whatever reached the new file beyond the entries kept was appended there by another
  // program in the moment since the rename (or is part of our failed carry-over).
  std::string late;
  if (auto now = env_.OpenRandomAccess(resolved)) {
    if (!ReadToEnd(*now, static_cast<int64_t>(kept_length), 0, &late)) late.clear();
  }
  if (late.starts_with(added)) late.erase(0, added.size());
  // The marker is a second name of the old file: renaming it back needs no space.
  if (swap.Restore(resolved).ok()) {
    return late.empty() ? Status::OK() : env_.AppendFile(resolved, late);
  }
  // No marker (no link was possible): the old file's bytes are written back whole.
  std::string whole(old_bytes);
  whole.append(added).append(late);
  return ReplaceFile(env_, resolved, whole, lock, ReplaceSync::kNoSync);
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
