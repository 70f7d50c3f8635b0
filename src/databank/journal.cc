// The rollback journal: its format, writing it before a change in place, and rolling a
// databank back from it. The journal's text: one line "OLM rollback journal", one line
// with the databank's device, inode, old length, the offset of the noted bytes and their
// count, in decimal, then the noted bytes themselves.
#include "databank/journal.h"

#include <array>
#include <cstdint>

#include "text/journal_text.h"

namespace olm {

namespace {

constexpr std::string_view kTitle = "OLM rollback journal";

struct Noted {
  uint64_t device = 0, inode = 0;
  int64_t length = 0, offset = 0;
  std::string_view bytes;
};

// Parses a journal; false when it is incomplete or not one.
bool Parse(std::string_view text, Noted* noted) {
  std::array<uint64_t, 4> n{};
  std::string_view bytes;
  if (!ParseJournalText(text, kTitle, n, &bytes)) return false;
  if (n[2] > INT64_MAX || n[3] > INT64_MAX) return false;
  *noted = Noted{n[0], n[1], static_cast<int64_t>(n[2]), static_cast<int64_t>(n[3]), bytes};
  return true;
}

// Writes the journal of a change at offset that overwrites old_bytes of the databank,
// which has the given stamp.
Status Begin(Env& env, std::string_view databank, const std::string& journal,
             const FileStamp& stamp, int64_t offset, std::string_view old_bytes) {
  const std::array<uint64_t, 4> numbers = {stamp.device, stamp.inode,
                                           static_cast<uint64_t>(stamp.length),
                                           static_cast<uint64_t>(offset)};
  const std::string text = JournalText(kTitle, numbers, old_bytes);
  // A journal left by a writer of ours that died was rolled back when the lock was
  // taken; one still here is litter of that roll-back's own death, and goes (if it
  // cannot, WriteNewFile below fails and says so).
  env.DeleteFile(journal).IgnoreError();
  // Noted bytes are the databank's: their journal is no more open than the databank.
  const bool keeps_bytes = stamp.valid() && !old_bytes.empty();
  return env.WriteNewFile(journal, text, keeps_bytes ? databank : std::string_view());
}

// The write was undone: its journal goes. One that stays notes what the file holds again,
// so the next roll-back changes nothing and only removes it.
void DropJournal(Env& env, const std::string& journal) {
  env.DeleteFile(journal).IgnoreError();
}

// The write landed: it is done once its journal is gone. A journal that stays would undo
// the write at the next roll-back, so the write is undone now and reported as failed.
Status Commit(Env& env, const std::string& path, const std::string& journal) {
  Status s = env.DeleteFile(journal);
  if (!s.ok()) RollBackJournal(env, path);
  return s;
}

FileStamp StampOf(Env& env, const std::string& path) {
  auto info = env.Stat(path);
  return info && !info->is_folder ? info->stamp : FileStamp{};
}

}  // namespace

std::string JournalPath(std::string_view databank_path) {
  return std::string(databank_path) + ".~journal";
}

Status AppendJournaled(Env& env, const std::string& path, std::string_view data) {
  const std::string journal = JournalPath(path);
  const FileStamp stamp = StampOf(env, path);
  const int64_t old_length = stamp.valid() ? stamp.length : 0;
  if (Status s = Begin(env, path, journal, stamp, old_length, {}); !s.ok()) return s;
  Status status = env.AppendFile(path, data);
  if (!status.ok()) {
    // Short or failed: cut back at once, so no part of the line stays.
    if (auto file = env.OpenRandomAccess(path); file && file->Truncate(old_length).ok()) {
      DropJournal(env, journal);
    }
    return status;
  }
  return Commit(env, path, journal);
}

Status OverwriteJournaled(Env& env, const std::string& path, int64_t offset,
                          std::string_view old_bytes, std::string_view new_bytes) {
  const std::string journal = JournalPath(path);
  auto file = env.OpenRandomAccess(path);
  if (!file) return Status::Error("open " + path, "cannot open for writing");
  if (Status s = Begin(env, path, journal, StampOf(env, path), offset, old_bytes); !s.ok())
    return s;
  Status status = file->Write(offset, new_bytes);
  if (!status.ok()) {
    // Put back what was there; should even that fail, the journal stays for the next
    // reader or writer to roll back.
    if (file->Write(offset, old_bytes).ok()) DropJournal(env, journal);
    return status;
  }
  return Commit(env, path, journal);
}

bool SettleJournal(Env& env, const std::string& path, std::string* refused) {
  if (!env.Stat(JournalPath(path))) return false;
  if (auto lock = env.LockFile(path, /*create=*/false)) RollBackJournal(env, path, refused);
  return true;
}

bool RollBackJournal(Env& env, const std::string& path, std::string* refused) {
  const std::string journal = JournalPath(path);
  std::string text;
  // Only a journal a writer of ours could have left is trusted to change the databank:
  // one at its own name (not a link to elsewhere), of the databank's owner. Another is
  // left where it is, and the databank as it is.
  if (Status s = env.ReadCompanion(journal, path, &text); !s.ok()) {
    if (!env.Stat(journal)) return false;  // none (or gone meanwhile)
    if (refused != nullptr) *refused = s.ToString();
    return true;
  }
  Noted noted;
  const FileStamp stamp = StampOf(env, path);
  if (Parse(text, &noted) && stamp.valid() && stamp.device == noted.device &&
      stamp.inode == noted.inode) {
    auto file = env.OpenRandomAccess(path);
    if (!file) return true;  // cannot roll back now: the journal stays for the next one
    if (!noted.bytes.empty() && !file->Write(noted.offset, noted.bytes).ok()) return true;
    if (!file->Truncate(noted.length).ok()) return true;
  }
  DropJournal(env, journal);
  return true;
}

}  // namespace olm
