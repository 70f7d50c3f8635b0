// Interface entries: appending an entry, reading the top entry and taking it out of the
// file. This project's writers and takers of one file exclude each other with an OS lock
// on the file; the family's other programs append without one, so bytes they add to the
// old file while its top entry is taken are carried over.
#include <cmath>
#include <cstdio>

#include "files/file_write_lock.h"
#include "files/log_time.h"
#include "files/replace_file.h"
#include "messaging/entry_journal.h"
#include "messaging/file.h"
#include "messaging/taken_format.h"
#include "text/text.h"

namespace olm {

namespace {

constexpr std::string_view kInterfaceLog = "TLP_use.log";

// How long a take waits for another program to close the file before it leaves the
// entries for a later call: a program appending an entry holds it open for milliseconds.
constexpr double kTakeBusyWaitSeconds = 0.1;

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
// OS lock alone; the open handle on the old file keeps it just as well. The link is
// noted beside the interface file ("<file>.~swap": its path, and the identity of the file
// it names) before it is made, so one that a killed taker left is found and removed by
// the next take, which holds the lock the dead one held.
class File::SwapMarker : public LockMarker {
 public:
  explicit SwapMarker(File& file) : file_(file) {}
  bool Take(std::string_view path, bool os_locked) override {
    Env& env = file_.env_;
    note_ = std::string(path) + ".~swap";
    if (os_locked) RemoveLeftMarker();
    swap_ = file_.MakeSwapPath(path);
    if (auto info = env.Stat(path)) {
      const std::string text = swap_ + "\r\n" + std::to_string(info->stamp.device) + " " +
                               std::to_string(info->stamp.inode);
      noted_ = env.WriteNewFile(note_, text, path).ok();
    }
    taken_ = env.LinkFile(path, swap_).ok();
    if (!taken_ && noted_) {
      env.DeleteFile(note_).IgnoreError();
      noted_ = false;
    }
    return taken_;
  }
  // A marker that cannot be removed is a stray link: its note stays for the next take.
  void Release() override {
    if (file_.env_.DeleteFile(swap_).ok() && noted_) file_.env_.DeleteFile(note_).IgnoreError();
  }
  // Puts the old file, which the marker still names, back at path.
  Status Restore(std::string_view path) {
    if (!taken_)
      return Status::Error("restore " + std::string(path), "no marker names the old file");
    Status s = file_.env_.RenameFile(swap_, path);
    if (s.ok() && noted_) file_.env_.DeleteFile(note_).IgnoreError();
    return s;
  }
  const std::string& swap_path() const { return swap_; }
  // Removes a swap link that a killed taker of path left, and its note; the caller holds
  // the file's OS lock.
  void ClearLeft(std::string_view path) {
    note_ = std::string(path) + ".~swap";
    RemoveLeftMarker();
  }

 private:
  // The link that a note names goes when it is still the link noted (another program
  // may have taken its free name since).
  void RemoveLeftMarker() {
    Env& env = file_.env_;
    std::string text;
    if (!env.Stat(note_) || !env.ReadFile(note_, &text).ok()) return;
    const size_t end = text.find("\r\n");
    if (end != std::string::npos) {
      const std::string swap = text.substr(0, end);
      auto info = env.Stat(swap);
      if (info && !info->is_folder &&
          text.substr(end + 2) ==
              std::to_string(info->stamp.device) + " " + std::to_string(info->stamp.inode)) {
        if (!env.DeleteFile(swap).ok()) return;
      }
    }
    env.DeleteFile(note_).IgnoreError();
  }

  File& file_;
  std::string note_;
  std::string swap_;
  bool noted_ = false;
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
  // lock: nobody's entry lands inside ours, and no take of ours runs meanwhile. The
  // entry lands whole or not at all (entry_journal.h).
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
  Status written;
  if (auto file = env_.OpenAppendLocked(resolved, &written)) {
    written = AppendEntryWhole(env_, resolved, *file, entry);
  }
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
    SettleEntries(env_, resolved);
    if (!env_.ReadFile(resolved, &buffer_).ok()) return {};
  }
  std::string text = ScanTopEntry(buffer_).text;
  if (!text.empty() && file_log_on_) {
    WriteLog(kInterfaceLog,
             "Read (" + resolved + ", " + std::to_string(number) + "): [" + text + "]");
  }
  return text;
}

bool File::ReadLocked(const std::string& resolved) {
  // What a writer of ours that died left half written goes first (we hold the lock).
  if (env_.Stat(EntryJournalPath(resolved))) RollBackEntry(env_, resolved);
  return env_.ReadFile(resolved, &buffer_).ok();
}

bool File::DeleteTopEntry(std::string_view path) {
  std::string resolved, why;
  return RemoveChosenEntries(
      path,
      [](std::string_view entries, size_t* begin, size_t* end) {
        *begin = 0;
        *end = ScanTopEntry(entries).rest;
        return true;
      },
      &resolved, &why);
}

bool File::RemoveChosenEntries(std::string_view path, const ChooseSpan& choose,
                               std::string* resolved, std::string* why) {
  env_.Randomize();
  *resolved = ResolveInterfacePath(path);
  auto info = env_.Stat(*resolved);
  if (!info || info->is_folder || info->length == 0) return false;
  SwapMarker swap(*this);
  FileWriteLock lock(env_, *resolved, /*create=*/false, &swap);
  if (!lock.os_locked() || !ReadLocked(*resolved) || buffer_.empty()) return false;
  size_t begin = 0, end = 0;
  if (!choose(buffer_, &begin, &end)) return false;
  return RemoveSpan(*resolved, begin, end, lock, swap, why);
}

namespace {

// How much of an interface file a take moves out: every entry, except a last one that
// has no message yet (no text, or a source line alone: a program without our lock may
// be writing it in pieces). While the last entry is still being written the quiet rule
// (EntrySettling) holds the whole take back; *last_text is that entry's text, for the
// rule. An entry held back here goes once another follows it.
size_t MovableLength(std::string_view contents, std::string* last_text) {
  size_t at = 0;
  for (;;) {
    TopEntry top = ScanTopEntry(contents.substr(at));
    if (!top.has_rest) {
      *last_text = std::move(top.text);
      return EntrySettling::LacksMessage(*last_text) ? at : contents.size();
    }
    at += top.rest;
  }
}

}  // namespace

bool File::MoveEntries(const std::string& resolved, InHand* held, bool* held_back, double* settle,
                       std::string* why) {
  auto info = env_.Stat(resolved);
  if (!info || info->is_folder || info->length == 0) {
    // Nothing to move; but a swap link that a killed taker left still names the file,
    // and no later take may come to remove it: it goes now, under the file's lock.
    if (info && !info->is_folder && env_.Stat(resolved + ".~swap")) {
      if (auto os_lock = env_.LockFile(resolved, /*create=*/false))
        SwapMarker(*this).ClearLeft(resolved);
    }
    return false;
  }
  const std::string companion = TakenPath(resolved);
  SwapMarker swap(*this);
  FileWriteLock lock(env_, resolved, /*create=*/false, &swap);
  if (!lock.os_locked()) return false;  // gone since the look at its length
  // Another taker moved entries since we looked: they are handed out first.
  if (env_.Stat(companion)) return false;
  if (!ReadLocked(resolved)) {
    *why = "cannot read it";
    return false;
  }
  std::string last_text;
  const size_t cut = MovableLength(buffer_, &last_text);
  // A last entry still being written in pieces: nothing moves until the file has been
  // quiet (bounded), so the replacement does not come between a writer's pieces, where
  // a program under Wine would find the file leased and its next piece refused.
  const double wait = settling_.Look(resolved, static_cast<int64_t>(buffer_.size()),
                                     /*top_is_last=*/true, EntrySettling::LacksMessage(last_text));
  if (wait > 0) {
    *settle = wait;
    return false;
  }
  if (cut == 0) {
    *held_back = !buffer_.empty();
    return false;
  }
  info = env_.Stat(resolved);
  if (!info) return false;
  // The entries first, then their state, made complete under a name of its own and
  // locked before it takes its name, so no other taker sees it half made or takes it
  // from a live mover. A taker that dies from here on leaves each entry in the interface
  // file or in the companion (in both only while the interface file is still the one
  // noted, and then the companion is of no use: see OpenTaken).
  const std::string entries = TakenEntriesPath(resolved);
  const std::string making = resolved + ".~taking";
  // Left by a taker that died (no state names them) or a mover that died (we hold its
  // lock).
  env_.DeleteFile(entries).IgnoreError();
  env_.DeleteFile(making).IgnoreError();
  if (Status s = env_.WriteNewFile(entries, std::string_view(buffer_).substr(0, cut), resolved);
      !s.ok()) {
    *why = s.ToString();
    return false;
  }
  Status named = env_.WriteNewFile(
      making,
      TakenHeaderText(info->stamp.device, info->stamp.inode, static_cast<int64_t>(cut), 0,
                      /*moved=*/false),
      resolved);
  bool busy = false;
  std::unique_ptr<FileLock> taken_lock;
  if (named.ok()) {
    taken_lock = env_.TryLockFile(making, &busy);
    named = taken_lock ? env_.RenameFile(making, companion)
                       : Status::Error("lock " + making, "cannot lock it");
    if (!named.ok()) env_.DeleteFile(making).IgnoreError();
  }
  if (!named.ok()) {
    env_.DeleteFile(entries).IgnoreError();
    *why = named.ToString();
    return false;
  }
  held->chunk.assign(buffer_, 0, cut);
  if (!RemoveTop(resolved, cut, lock, swap, why)) {
    // The entries stay in the interface file: the companion goes.
    if (!env_.DeleteFile(companion).ok()) {
      if (auto file = env_.OpenRandomAccess(companion)) file->Truncate(0).IgnoreError();
    }
    env_.DeleteFile(entries).IgnoreError();
    return false;
  }
  // What stays is the start of the next look: growth from it is new writing.
  settling_.Moved(resolved, static_cast<int64_t>(buffer_.size() - cut));
  held->resolved = resolved;
  held->lock = std::move(taken_lock);
  held->companion = env_.OpenRandomAccess(companion);
  held->entries = env_.OpenRandomAccess(entries);
  held->length = static_cast<int64_t>(cut);
  held->next = 0;
  held->chunk_at = 0;
  // Noted as moved, so a later taker needs no look at the interface file; should this
  // fail, that look tells it.
  if (held->companion) MarkMoved(*held->companion);
  return true;
}

bool File::RemoveTop(const std::string& resolved, size_t rest, FileWriteLock& lock,
                     SwapMarker& swap, std::string* why) {
  return RemoveSpan(resolved, 0, rest, lock, swap, why);
}

bool File::RemoveSpan(const std::string& resolved, size_t begin, size_t end, FileWriteLock& lock,
                      SwapMarker& swap, std::string* why) {
  FileNumbers::Handle swap_number = env_.file_numbers().Take();
  FileNumbers::Handle file_number = env_.file_numbers().Take();
  // The entries that stay, in one write; a last line without its end gets one, so the
  // next entry's header starts a line.
  const size_t read_length = buffer_.size();
  std::string_view kept = std::string_view(buffer_).substr(end);
  if (!kept.empty() && !kept.ends_with('\r') && !kept.ends_with("\r\n")) {
    buffer_.append("\r\n");
    kept = std::string_view(buffer_).substr(end);
  }
  std::string joined;  // the entries before the span and after it
  if (begin > 0) {
    joined.reserve(begin + kept.size());
    joined.append(std::string_view(buffer_).substr(0, begin)).append(kept);
    kept = joined;
  }
  const std::string_view old_bytes = std::string_view(buffer_).substr(0, read_length);
  // Built beside the file and renamed over it: until the rename the old file stands
  // whole at its path, after it the new one, so a process killed at any moment leaves
  // every entry in the file. No sync: the take runs for every message, and a killed
  // process is what it must survive. Bytes that a program without the lock appends to
  // the old file meanwhile go on into the new one. While such a program has the file
  // open the take waits a little, then leaves the entries for a later call, as a rename
  // on Windows fails while another program holds the file.
  ReplaceOptions options(ReplaceSync::kNoSync);
  options.made_from = static_cast<int64_t>(read_length);
  options.keep_order = true;
  options.busy_wait_seconds = kTakeBusyWaitSeconds;
  options.replace_when_busy = false;
  CarryFailure failure;
  if (Status s = ReplaceFile(env_, resolved, kept, lock, options, &failure); !s.ok()) {
    *why = s.ToString();
    if (failure.after_rename) {
      // The new file has the name but lacks what was appended to the old one: the take
      // is undone, the old file, with those bytes, goes back to the path.
      *why = "cannot carry over what was added meanwhile: " + *why;
      if (Status undo = UndoTake(resolved, old_bytes, failure, lock, swap); !undo.ok()) {
        *why += "; " + undo.ToString();
      }
    }
    if (file_log_on_) WriteLog(kInterfaceLog, "Kept the top entry of " + resolved + ": " + *why);
    return false;
  }
  if (file_log_on_) {
    WriteLog(kInterfaceLog, "Deleted top entry from " + resolved + ", " +
                                std::to_string(swap_number.number()) + ", swap " +
                                swap.swap_path() + ", " + std::to_string(file_number.number()));
  }
  return true;
}

Status File::UndoTake(const std::string& resolved, std::string_view old_bytes,
                      const CarryFailure& failure, FileWriteLock& lock, SwapMarker& swap) {
  // Whatever reached the new file beyond what it took the name with was appended there
  // by another program since the rename (or is part of our failed carry-over).
  std::string late;
  if (auto now = env_.OpenRandomAccess(resolved)) {
    if (!ReadToEnd(*now, failure.new_length, 0, &late)) late.clear();
  }
  if (late.starts_with(failure.not_carried)) late.erase(0, failure.not_carried.size());
  // The marker is a second name of the old file: renaming it back needs no space.
  if (swap.Restore(resolved).ok()) {
    return late.empty() ? Status::OK() : env_.AppendFile(resolved, late);
  }
  // No marker (no link was possible): the old file's bytes are written back whole.
  std::string whole(old_bytes);
  whole.append(failure.old_tail).append(late);
  return ReplaceFile(env_, resolved, whole, lock, ReplaceSync::kNoSync);
}

bool File::WithdrawEntry(std::string_view path, std::string_view text) {
  if (Trim(text).empty() || Trim(path).empty()) return false;
  // The entries one by one; the last one whose text is ours (as WriteEntry wrote it) goes.
  const std::string wanted =
      ScanTopEntry(std::string(kEntryHeader) + "\r\n" + std::string(text) + "\r\n").text;
  auto last_of_ours = [&wanted](std::string_view entries, size_t* begin, size_t* end) {
    bool found = false;
    for (size_t at = 0; at < entries.size();) {
      const TopEntry entry = ScanTopEntry(entries.substr(at));
      const size_t next = entry.has_rest ? at + entry.rest : entries.size();
      if (entry.text == wanted) found = true, *begin = at, *end = next;
      if (next <= at) break;
      at = next;
    }
    return found;
  };
  std::string resolved, why;
  const bool removed = RemoveChosenEntries(path, last_of_ours, &resolved, &why);
  // A failed removal always says why; finding no entry of ours is not worth a line.
  if (!removed && why.empty()) return false;
  if (file_log_on_) {
    WriteLog(kInterfaceLog, (removed ? "Withdrew an entry from " : "Could not withdraw from ") +
                                resolved + (why.empty() ? "" : ": " + why) + "\r\n " +
                                std::string(text));
  }
  return removed;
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
