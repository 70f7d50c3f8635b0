// The databank store (module Data): the shared key/value text files of the family, read
// through small caches and written by append, in place or by a crash-safe rewrite under
// the family's swap-file lock. One Data per process holds the module's state.
//
// Where Data is implemented: databank_paths.cc (starting access, names to paths),
// query.cc (Query and its caches), set.cc and rewrite.cc (Set: append, in place,
// rewrite), swap.cc (the swap-file lock), serials.cc (serial lists), entries.cc (entry
// search and removal, numbers), line_access.cc (lines by number), io_log.cc (the I/O
// log, internal flags, deletion); journal.cc holds the roll-back journal it writes with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "databank/caches.h"
#include "platform/env.h"
#include "text/line_reader.h"

namespace olm {

// Splitting a databank line at its first "=" (keys and values trimmed of blanks).
std::string KeyOfLine(std::string_view line);
std::string ValueOfLine(std::string_view line);
// The decimal number a text begins with (after blanks), rounded half to even; 0 when it
// begins with no number or the number leaves the 32-bit range.
int32_t LeadingNumber(std::string_view text);
// Why the store writes nothing for an entry: a key that holds "=", CR or LF, or a value
// that holds CR or LF, would forge other entries or break lines, and such a key could
// never be read back. The empty text when the entry may be written.
std::string_view EntryRefusal(std::string_view key, std::string_view value);
// The bytes an append of key=value adds to a file whose last byte is last ('\0': an
// empty file). A last line without its line end is closed first: it would swallow the
// new line.
std::string AppendedEntry(char last, std::string_view key, std::string_view value);

class Data {
 public:
  explicit Data(Env& env);
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // ---- Files and paths
  void InitDatabankAccess();
  std::string ResolveDatabankPath(std::string_view name) { return Resolve(name); }
  // A databank's file opened for a reader that walks its bytes itself (the keyword
  // scan), settled as every read of the store is: a write of ours in progress is waited
  // for, and one whose writer died half-way is rolled back, before the file is opened.
  // open opens it (with a check of who may read it, say); the host layer's
  // OpenRandomAccess when none is given. nullptr when there is no file to read.
  using Opener = std::function<std::unique_ptr<RandomAccessFile>(const std::string& path)>;
  std::unique_ptr<RandomAccessFile> OpenSettledReader(std::string_view path,
                                                      const Opener& open = nullptr);

  // ---- Reading and the caches
  std::string Query(std::string_view databank, std::string_view key);
  void ClearAllCaches();
  void DropCacheEntries(std::string_view text);

  // ---- Writing
  void Set(std::string_view databank, std::string_view key, std::string_view value);
  // Rewrites the whole databank under the write lock: rewrite is given the content and
  // gives the new one, which replaces the file in one crash-safe step (an unchanged
  // content writes nothing). False when the databank is missing or the new content could
  // not be put in place; the databank is then as it was.
  bool RewriteDatabank(std::string_view databank,
                       const std::function<std::string(std::string_view)>& rewrite);
  // The swap path of a databank, free at the moment of return (waits while it is taken).
  std::string AllocateSwap(std::string_view databank);

  // ---- The I/O log and the databank flags
  void WriteIOLog(std::string_view message);
  void RotateIOLog(bool keep_previous);
  void CreateDatabank(std::string_view databank);
  void DeleteDatabank(std::string_view databank);

  // ---- Entries
  void RemoveEntry(std::string_view databank, std::string_view key);
  std::string FindEntry(std::string_view databank, std::string_view text);
  static int32_t NumberAfterLetters(std::string_view text);
  std::string FreeNumberedPath(std::string_view folder);

  // ---- Serial lists
  int32_t NextFreeSerial(std::string_view databank, std::string_view base_key);
  void AppendSerial(std::string_view databank, std::string_view base_key, std::string_view value);
  void SimpleAddSerial(std::string_view databank, std::string_view base_key, std::string_view value,
                       int32_t number);
  std::string FindSerial(std::string_view databank, std::string_view base_key,
                         std::string_view value);
  int32_t FindSerialNumber(std::string_view databank, std::string_view base_key,
                           std::string_view value);
  void RemoveSerial(std::string_view databank, std::string_view base_key, std::string_view value);
  void RemoveSerialNumber(std::string_view databank, std::string_view base_key, int32_t number);
  void RemoveAllSerials(std::string_view databank, std::string_view base_key);

  // ---- Line access
  LineEntry QueryByLineNumber(std::string_view databank, int32_t line_number);
  int32_t NumberOfLines(std::string_view databank);

  // ---- Whether the last write landed
  // The public writes keep their results; this tells their caller (olm) whether the
  // last one landed: OK when it did or had nothing to write, else why not. A write made
  // of several (a serial removal moves one serial, then removes another) keeps its
  // first failure.
  const Status& last_write_status() const { return last_write_status_; }
  // Told of each public write that did not land, once, as it ends: the databank as the
  // caller named it and why. A program that has no caller to look at the result (the
  // service, the post office) says it where its user sees it.
  using WriteFailureListener = std::function<void(std::string_view databank, const Status& why)>;
  void set_write_failure_listener(WriteFailureListener listener) {
    write_failure_listener_ = std::move(listener);
  }

  // ---- Module state
  bool data_log_on() const { return data_log_on_; }
  const std::string& data_temp_dir() const { return data_temp_dir_; }
  const std::string& data_run_path() const { return data_run_path_; }
  // The two cache switches: on means the caches are bypassed. Off at start.
  void set_cache_switch(bool on) { cache_switch_ = on; }
  void set_write_cache_switch(bool on) { write_cache_switch_ = on; }
  const DatabankCaches& caches() const { return caches_; }
  Env& env() { return env_; }

 private:
  class WriteLock;  // the OS lock and the swap file, held across one write

  // Marks one public write: the outermost one starts last_write_status_ afresh, so the
  // writes it is made of add their failures to its own.
  // The outermost one tells the write-failure listener when the write did not land.
  class WriteRecord {
   public:
    WriteRecord(Data& data, std::string_view databank) : data_(data), databank_(databank) {
      if (data_.write_depth_++ == 0) data_.last_write_status_ = Status::OK();
    }
    ~WriteRecord() {
      if (--data_.write_depth_ == 0 && !data_.last_write_status_.ok() &&
          data_.write_failure_listener_) {
        data_.write_failure_listener_(databank_, data_.last_write_status_);
      }
    }
    WriteRecord(const WriteRecord&) = delete;
    WriteRecord& operator=(const WriteRecord&) = delete;

   private:
    Data& data_;
    std::string_view databank_;
  };
  // Keeps the first failure of the current public write.
  void NoteWrite(const Status& status) {
    if (!status.ok() && last_write_status_.ok()) last_write_status_ = status;
  }

  // Set, telling whether the file holds the value by this call (or held it already,
  // unchanged since our last write of it) and the file's stamp then, taken under the
  // write lock. A write that failed gives landed false.
  struct SetOutcome {
    bool landed = false;
    FileStamp stamp;
  };
  SetOutcome SetAndTell(std::string_view databank, std::string_view key, std::string_view value);

  std::string Resolve(std::string_view name);
  // True when the entry may be written; otherwise logs why (when the log is on).
  bool Writable(std::string_view databank, std::string_view operation, std::string_view key,
                std::string_view value);
  bool ReadCacheOn() const { return !cache_switch_; }
  bool WriteCacheOn() const { return !cache_switch_ && !write_cache_switch_; }
  FileStamp StampNow(std::string_view path);
  // The stamp a cache may file a write of ours under: the file's stamp after the write,
  // when it shows what our write alone made of the file (length after it; the file it
  // was written into, when same_file); invalid when another write shows in it. length -1:
  // no write was made, and before (the stamp from before the read) stands.
  FileStamp StampAfterWrite(std::string_view path, const FileStamp& before, int64_t length,
                            bool same_file);
  // Reads a databank as a reader of the store does: a write of ours that died half-way
  // (its journal left beside the databank) is rolled back first. *stamp, when asked for,
  // is the file's stamp from before the read (Env::ReadFileStamped): the only stamp a
  // cache may file what was read under. seen: the stamp the caller found the file at just
  // now, if any; a file still at the stamp it had when it was last found without a
  // journal is not looked at for one again (a writer changes the file after it writes
  // its journal, and so its stamp).
  bool ReadDatabank(const std::string& path, std::string* contents, FileStamp* stamp = nullptr,
                    const FileStamp& seen = {});
  // A journal beside the databank that was not trusted (refused: why) goes into the I/O
  // log.
  void LogRefusedJournal(std::string_view path, const std::string& refused);

  std::string SwapPathOf(std::string_view databank);
  // Waits until the swap path can be taken and takes it in one step (a link of the
  // databank, or a copy created exclusively). False when it cannot be made at all.
  // os_locked: the caller holds the databank's OS lock, so a swap left by a dead writer
  // of ours can be told and removed at once.
  // *given_up: a stale swap file could not be removed within the bound; the write that
  // asked must fail.
  bool TakeSwap(std::string_view path, const std::string& swap, bool os_locked, bool* given_up);
  bool TryTakeSwap(std::string_view path, const std::string& swap);
  // The swap wait with its log lines and time-out; done() is asked on every look and
  // ends the wait when it gives true.
  template <typename Done>
  // Waits until done(); false when a stale swap file could not be removed in time.
  bool WaitForSwap(const std::string& swap, Done done);

  // The first free serial number of a list, and whether it ends the list (no serial
  // above it), which only a count that read the file, or the appends since, can tell.
  struct SerialCount {
    int32_t next = 1;
    bool ends_list = false;
  };
  SerialCount CountSerials(std::string_view databank, std::string_view base_key);
  // Whether a key of the databank above n is a serial of the list.
  bool HasSerialAbove(const std::string& path, std::string_view base_key, int32_t n);

  // FindSerial's scan, with its log line: the key of the last matching line, and the
  // number of the last matching line whose key is one of the serials 1..count of the
  // list itself (0 when none), so removals never touch an entry outside the list.
  struct SerialMatch {
    std::string key;
    int32_t number = 0;
  };
  SerialMatch ScanSerials(std::string_view databank, std::string_view base_key,
                          std::string_view value, int32_t count);

  // The read every reading operation begins with: a file number taken for the read (the
  // I/O log names it) and the whole file read into read_buffer_. The number; 0 when the
  // read failed.
  int ReadNumbered(std::string_view path, FileStamp* stamp = nullptr, const FileStamp& seen = {});
  // ReadNumbered, then each line of read_buffer_ given to on_line until it returns false.
  template <typename OnLine>
  int ReadLines(std::string_view path, OnLine on_line) {
    const int number = ReadNumbered(path);
    if (number > 0) {
      LineReader reader(read_buffer_, LineEnds::kDatabank);
      Line line;
      while (reader.Next(&line) && on_line(line)) {
      }
    }
    return number;
  }

  Env& env_;
  const CodePage& code_page_;

  std::string data_temp_dir_;
  std::string data_run_path_;
  bool data_initialising_ = false;
  bool data_log_on_ = false;
  std::string last_databank_name_;
  std::string last_databank_path_;

  bool cache_switch_ = false;
  bool write_cache_switch_ = false;
  DatabankCaches caches_;

  Status last_write_status_;
  int write_depth_ = 0;
  WriteFailureListener write_failure_listener_;

  std::string read_buffer_;  // reused by reads so a query allocates no file buffer
  // The last databank found without a journal, and its stamp then.
  std::string settled_path_;
  FileStamp settled_stamp_;
};

}  // namespace olm
