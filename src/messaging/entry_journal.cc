// The entry journal: its format, the append that writes it when a write could be torn,
// and the roll-back. The journal's text: "OLM entry journal", CR LF, the file's device,
// inode and old length and the entry's length in decimal, CR LF, then the entry.
#include "messaging/entry_journal.h"

#include <array>
#include <cstdint>

#include "text/journal_text.h"

namespace olm {

namespace {

constexpr std::string_view kTitle = "OLM entry journal";
// The kernel copies a write into the file page by page and stops a killed writer only
// between pages, so a write within one page lands whole or not at all.
constexpr int64_t kPage = 4096;

struct Noted {
  uint64_t device = 0, inode = 0;
  int64_t length = 0;
  std::string_view entry;
};

bool Parse(std::string_view text, Noted* noted) {
  std::array<uint64_t, 3> n{};
  std::string_view entry;
  if (!ParseJournalText(text, kTitle, n, &entry) || n[2] > INT64_MAX) return false;
  *noted = Noted{n[0], n[1], static_cast<int64_t>(n[2]), entry};
  return true;
}

bool MayTear(int64_t offset, size_t size) {
  return size > 0 && offset / kPage != (offset + static_cast<int64_t>(size) - 1) / kPage;
}

std::string EntryJournalText(const FileStamp& stamp, int64_t old_length, std::string_view entry) {
  const std::array<uint64_t, 3> numbers = {stamp.device, stamp.inode,
                                           static_cast<uint64_t>(old_length)};
  return JournalText(kTitle, numbers, entry);
}

}  // namespace

std::string EntryJournalPath(std::string_view interface_path) {
  return std::string(interface_path) + ".~append";
}

bool RollBackEntry(Env& env, const std::string& path) {
  const std::string journal = EntryJournalPath(path);
  std::string text;
  if (!env.ReadFile(journal, &text).ok()) return false;
  Noted noted;
  auto info = env.Stat(path);
  if (Parse(text, &noted) && info && !info->is_folder && info->stamp.device == noted.device &&
      info->stamp.inode == noted.inode && info->length > noted.length) {
    auto file = env.OpenRandomAccess(path);
    if (!file) return true;  // cannot roll back now: the journal stays for the next one
    // The part of the entry that landed, and what others appended after it.
    std::string after;
    if (!file->Read(noted.length, static_cast<size_t>(info->length - noted.length), &after).ok())
      return true;
    size_t landed = 0;
    while (landed < after.size() && landed < noted.entry.size() &&
           after[landed] == noted.entry[landed]) {
      ++landed;
    }
    // What follows the part that landed begins an entry (or is nothing): an entry written
    // after a write that never began shares its header's first bytes with ours, and must
    // not lose them.
    auto begins_entry = [&](size_t at) {
      return at == after.size() || std::string_view(after).substr(at).starts_with("---");
    };
    size_t cut = landed;
    while (cut > 0 && !begins_entry(cut)) --cut;
    if (cut == 0 && !begins_entry(0)) cut = landed;
    landed = cut;
    if (landed < noted.entry.size()) {
      const std::string_view others = std::string_view(after).substr(landed);
      if (!file->Write(noted.length, others).ok()) return true;
      if (!file->Truncate(noted.length + static_cast<int64_t>(others.size())).ok()) return true;
    }
  }
  // Rolled back, landed whole, or a journal of no use (incomplete, or of a file that has
  // been replaced since): it goes.
  env.DeleteFile(journal).IgnoreError();
  return true;
}

void SettleEntries(Env& env, const std::string& path) {
  if (!env.Stat(EntryJournalPath(path))) return;
  if (auto lock = env.LockFile(path, /*create=*/false)) RollBackEntry(env, path);
}

Status AppendEntryWhole(Env& env, const std::string& path, LockedAppendFile& file,
                        std::string_view entry) {
  const std::string journal = EntryJournalPath(path);
  int64_t old_length = file.stamp().length;
  const bool journaled = MayTear(old_length, entry.size());
  if (journaled) {
    // The entry is the file's: its journal is no more open than the file.
    Status noted =
        env.WriteNewFile(journal, EntryJournalText(file.stamp(), old_length, entry), path);
    if (!noted.ok() && env.Stat(journal)) {
      // A dead writer's journal: its part goes first (we hold the lock it held).
      RollBackEntry(env, path);
      auto info = env.Stat(path);
      if (!info) return Status::Error("append to " + path, "the file is gone");
      old_length = info->length;
      noted = env.WriteNewFile(journal, EntryJournalText(file.stamp(), old_length, entry), path);
    }
    if (!noted.ok()) return noted;
  }
  Status written = file.Append(entry);
  if (!written.ok()) {
    // Short or failed: cut back at once, so no part of the entry stays. Should the cut
    // fail, the journal stays for the next taker (or, without one, the part stays).
    if (file.Truncate(old_length).ok() && journaled) env.DeleteFile(journal).IgnoreError();
    return written;
  }
  // The entry is whole: a journal that cannot be removed now is removed by the next
  // roll-back, which finds the entry whole and keeps it.
  if (journaled) env.DeleteFile(journal).IgnoreError();
  return Status::OK();
}

}  // namespace olm
