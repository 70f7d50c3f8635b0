// Interface files (module File): the family's message-queue files and the log writer that
// every module logs through. One File per process holds the module's state: the
// temporary folder, the one-name path memo, the log switch and the last parsed header.
//
// Where File is implemented: log_writer.cc (WriteLog, AppendLine, the log's start),
// interface_paths.cc (the temporary folder, names to paths), interface_entries.cc
// (writing, reading and taking entries), source_header.cc (source headers); the byte
// layout of entries is entry_format.cc.
#pragma once

#include <string>
#include <string_view>

#include "databank/data.h"
#include "family/module_seams.h"
#include "files/file_write_lock.h"
#include "messaging/entry_format.h"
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
  // ReadEntry and DeleteTopEntry under one lock, for the owner of the file: the entry
  // read is the entry removed, even with a second reader at work.
  struct Taken {
    std::string text;      // as ReadEntry gives it
    bool found = false;    // the file held something
    bool removed = false;  // the top entry is out of the file
    std::string why;       // why it could not be removed
  };
  Taken TakeTopEntry(std::string_view path);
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

  // Opens the locked file and reads it into buffer_.
  bool ReadLocked(const std::string& resolved, std::unique_ptr<RandomAccessFile>* old);
  // Removes everything before offset rest of the locked file, whose bytes (read through
  // old) are in buffer_; the entries from rest on stay, in order.
  bool RemoveTop(const std::string& resolved, RandomAccessFile& old, size_t rest,
                 FileWriteLock& lock, SwapMarker& swap, std::string* why);
  // Puts the old file back after a take whose carry-over failed (added: the old file's
  // bytes that could not be carried over).
  Status UndoTake(const std::string& resolved, std::string_view old_bytes, size_t kept_length,
                  FileWriteLock& lock, SwapMarker& swap, std::string_view added);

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

  std::string buffer_;  // the bytes of the file being read, reused from call to call
};

}  // namespace olm
