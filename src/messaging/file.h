// Interface files (module File): the family's message-queue files and the log writer that
// every module logs through. One File per process holds the module's state: the
// temporary folder, the one-name path memo, the log switch and the last parsed header.
//
// Where File is implemented: log_writer.cc (WriteLog, AppendLine, the log's start),
// interface_paths.cc (the temporary folder, names to paths), interface_entries.cc
// (writing and reading entries, moving them out of the file), taken_entries.cc (handing
// taken entries out at least once), source_header.cc (source headers); the byte layout
// of entries is entry_format.cc, of the taken entries' companion taken_format.h; whole
// appends are entry_journal.cc.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "databank/data.h"
#include "family/module_seams.h"
#include "files/file_write_lock.h"
#include "files/replace_file.h"
#include "messaging/entry_format.h"
#include "messaging/entry_settling.h"
#include "platform/env.h"

namespace olm {

class File : public LogWriter {
 public:
  File(Env& env, Data& data, LocalIdSource& local_id);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // ---- The log writer
  // One time-stamped line in the named log: a name without ":" lies in the application
  // folder, and a path without any "." gets ".log".
  void WriteLog(std::string_view log_name, std::string_view message) override;
  // Appends the line and CR LF to the file that the path resolves to.
  Status AppendLine(std::string_view path, std::string_view line);
  // Starts "TLP_use.log": the old one is deleted, or kept as ".x".
  void StartInterfaceLog(bool keep_previous);

  // ---- Interface file paths
  void InitInterfaceFiles();
  std::string ResolveInterfacePath(std::string_view name);

  // ---- Entries
  // Appends one entry, its header and text in one write, under the file's lock. A write
  // that does not land is said in the File log and returned; a blank text or path writes
  // nothing and is no failure. A text that would read back as more than one entry
  // (WhyNotOneEntry) is refused whole: nothing is written.
  Status WriteEntry(std::string_view path, std::string_view text);
  // The text of the top entry, every line followed by CR LF; empty when there is none.
  std::string ReadEntry(std::string_view path);
  // Removes the top entry; false when it is still there (or the file could not be read).
  // A process killed at any moment leaves every entry in the file, the top one at
  // worst still in it.
  bool DeleteTopEntry(std::string_view path);
  // The owner's take (taken_entries.cc): the next message of the file, handed out at
  // least once. The message handed out before from the same file is done now. A message
  // stays recoverable until it is done: one whose taker dies first is handed out again
  // by the next take; no other is handed out twice.
  struct Taken {
    std::string text;      // as ReadEntry gives it
    bool found = false;    // there was a message
    bool removed = false;  // it is handed out (out of the file, in this taker's hands)
    std::string why;       // why none could be handed out
  };
  Taken TakeTopEntry(std::string_view path);
  // The message in hand from that file is done (the taker's clean end).
  void FinishTaken(std::string_view path);
  // Every message in hand is done.
  void FinishAllTaken();
  bool has_taken() const { return !in_hand_.empty(); }
  // The message in hand from that file goes back: the next take hands it out again.
  void PutBackTaken(std::string_view path);
  // Where the entries taken out of an interface file wait until they are done, and
  // their state (taken_format.h).
  static std::string TakenPath(std::string_view resolved_path);
  static std::string TakenEntriesPath(std::string_view resolved_path);
  // Takes back the last entry whose text is text, as WriteEntry wrote it, when it is
  // still in the file (a requester that gave up waiting for its answer). True when it
  // was there and is out now; the other entries stay as they were.
  bool WithdrawEntry(std::string_view path, std::string_view text);
  // A swap name in the temporary folder that no file has.
  std::string MakeSwapPath(std::string_view resolved_path);

  // ---- Source headers
  // "SET SOURCE = ", the source, CR LF and the message; a blank or "0.0.0.0" source is
  // replaced by the local ID, in the caller's variable too.
  std::string MakeSourceHeader(std::string& source, std::string_view message);
  SourcedMessage ParseSourceHeader(std::string_view text);

  // ---- Module state
  bool file_log_on() const { return file_log_on_; }
  const std::string& interface_temp_dir() const { return interface_temp_dir_; }
  const SourcedMessage& last_parsed_message() const { return last_parsed_message_; }

 private:
  class SwapMarker;  // the swap file of a take

  // A taker's hold on the entries taken out of one interface file (taken_entries.cc).
  struct InHand {
    std::string resolved;                         // the interface file
    std::unique_ptr<FileLock> lock;               // on the companion: its taker lives
    std::unique_ptr<RandomAccessFile> companion;  // the state of the taken entries
    std::unique_ptr<RandomAccessFile> entries;    // the taken entries
    int64_t length = 0;                           // their bytes
    int64_t next = 0;                             // where the entry after the one in hand begins
    std::string chunk;                            // entries read ahead, from chunk_at on
    int64_t chunk_at = 0;
  };
  enum class Opened { kNone, kBusy, kOpened, kFailed };
  InHand* FindInHand(const std::string& resolved);
  void DropInHand(std::string resolved);
  // Records that the message in hand is done; false when that could not be noted.
  bool Finish(InHand& held);
  // The next message of the held entries into *taken (none when all are done).
  void HandOut(InHand& held, int number, Taken* taken);
  Opened OpenTaken(const std::string& resolved, InHand* held, std::string* why);
  // Moves the entries of the interface file into a new companion held by *held;
  // *held_back when the file holds only what must stay there for now, and *settle > 0
  // when that is a last entry still being written: the seconds to wait before trying
  // again (EntrySettling).
  bool MoveEntries(const std::string& resolved, InHand* held, bool* held_back, double* settle,
                   std::string* why);

  // Reads the locked file into buffer_ (and closes it again: an open file of ours would
  // keep the file from being leased for its replacement).
  bool ReadLocked(const std::string& resolved);
  // Removes everything before offset rest of the locked file, whose bytes are in
  // buffer_; the entries from rest on stay, in order, and so does whatever another
  // program appends meanwhile.
  bool RemoveTop(const std::string& resolved, size_t rest, FileWriteLock& lock, SwapMarker& swap,
                 std::string* why);
  // Chooses the span [*begin, *end) of a file's entries to remove; false: none.
  using ChooseSpan = std::function<bool(std::string_view entries, size_t* begin, size_t* end)>;
  // Locks the interface file at path, reads it and removes the span that choose picks
  // (RemoveSpan). *resolved is the file's path; *why says why a removal failed.
  bool RemoveChosenEntries(std::string_view path, const ChooseSpan& choose, std::string* resolved,
                           std::string* why);
  // RemoveTop for any span [begin, end) of the file: the bytes before and after it stay.
  bool RemoveSpan(const std::string& resolved, size_t begin, size_t end, FileWriteLock& lock,
                  SwapMarker& swap, std::string* why);
  // Puts the old file back after a take whose carry-over failed (old_bytes: the old file
  // as read; failure: what the replacement says of the rest).
  Status UndoTake(const std::string& resolved, std::string_view old_bytes,
                  const CarryFailure& failure, FileWriteLock& lock, SwapMarker& swap);

  Env& env_;
  Data& data_;
  LocalIdSource& local_id_;

  bool file_log_on_ = false;
  std::string interface_temp_dir_;
  bool initialising_interface_files_ = false;
  // The last name resolved and its path, always stored as one pair: a resolution that
  // runs inside another (the log line of InitInterfaceFiles) must not leave the outer
  // name paired with the inner path.
  std::string last_interface_name_;
  std::string last_interface_path_;
  SourcedMessage last_parsed_message_;

  std::string buffer_;           // the bytes of the file being read, reused from call to call
  std::vector<InHand> in_hand_;  // the messages handed out and not yet done
  EntrySettling settling_{env_};
};

}  // namespace olm
