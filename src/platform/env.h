// The host layer: the one seam between the family's world (Windows-style paths in a
// single-byte code page, a seconds-since-midnight clock, a desktop window) and Linux.
// Everything that touches the operating system goes through an Env, so tests can swap
// the clock and the window. All paths taken and returned here are family paths
// ("C:\FileLoc"); nothing above this layer sees a host path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "platform/window.h"
#include "text/code_page.h"
#include "text/file_numbers.h"

namespace olm {

// What the caches compare to tell whether a file changed: last change to the nanosecond,
// length and identity, so a change by another program within the same second shows.
struct FileStamp {
  int64_t mtime_ns = 0;
  int64_t length = -1;  // -1: no stamp (file missing)
  uint64_t device = 0;
  uint64_t inode = 0;

  bool valid() const { return length >= 0; }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct FileInfo {
  std::string bare_name;  // the name as its folder holds it, in the code page
  bool is_folder = false;
  int64_t length = 0;
  int64_t mtime_seconds = 0;  // Unix time of the last change
  FileStamp stamp;
};

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// Reads and writes bytes at positions of one open file. The file stays open while the
// object lives; a file renamed over meanwhile is not seen (this one keeps its bytes).
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to n bytes at offset straight into dst, so a caller that walks a big file in
  // pieces reads each piece into its own buffer, with no copy in between; *got tells how
  // many (fewer than n only at the end of the file, or before a failed read).
  virtual Status ReadInto(int64_t offset, size_t n, char* dst, size_t* got) = 0;
  // Reads up to n bytes at offset into out (resized to what was read).
  Status Read(int64_t offset, size_t n, std::string* out) {
    out->resize(n);
    size_t got = 0;
    Status s = ReadInto(offset, n, out->data(), &got);
    out->resize(got);
    return s;
  }
  virtual Status Write(int64_t offset, std::string_view data) = 0;
  // Cuts the file back (or extends it with zeros) to length bytes.
  virtual Status Truncate(int64_t length) = 0;
};

// An exclusive OS-level lock on one file, held until destroyed. The lock keeps the file
// open: a lease is taken, and the file read, through it (see Env's write leases).
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file open for appending under its exclusive OS lock (as AppendLocked takes it), so
// the writer knows the length its write starts at: it can note it first and cut a
// short write back. The lock goes with the object.
class LockedAppendFile {
 public:
  virtual ~LockedAppendFile() = default;
  // The file's stamp when the lock was granted.
  virtual const FileStamp& stamp() const = 0;
  // One write at the end; a failed one may leave part of the data, as AppendFile.
  virtual Status Append(std::string_view data) = 0;
  // Cuts the file back to length bytes.
  virtual Status Truncate(int64_t length) = 0;
};

// What came of asking for a write lease.
enum class LeaseResult {
  kTaken,        // no other open file of the file exists, and none can come while held
  kBusy,         // another open file exists now (another program's, or one of ours)
  kUnavailable,  // none can be had here (another owner, a file system without leases)
};

// The contracts of every Env:
// - Waiting. Only these calls wait: LockFile (until the lock is granted, without limit),
//   Sleep (the time given), WaitForEvent (up to the time given, less on a close or a
//   file change) and SyncFile (for the device). The window's calls wait as window.h says.
//   An open of a file that another process holds a write lease on (it is replacing the
//   file) waits until the lease is let go, as the kernel bounds it. Every other call
//   returns as soon as the OS has answered; none retries on its own.
// - Locks. A file lock belongs to the open file it was taken on and is not re-entrant:
//   a second LockFile of a file whose lock this process already holds waits forever, as
//   a lock held by another process would until it ends. Take each lock once and pass the
//   holder on. A lock ends when its FileLock is destroyed or its process ends.
// - Failed writes. A failed WriteNewFile leaves no file behind (a file holding part of
//   the data would pass for a whole one); a failed AppendFile may leave part of the data
//   appended, and a failed RandomAccessFile::Write part of it written; a failed
//   RenameFile, LinkFile or DeleteFile changes nothing.
// - Threads. An Env, and what it hands out, belongs to the thread that uses it: calls
//   are not synchronised, and the close signals are taken in the mask of the thread that
//   first waits (see host_events.h). The programs here are single-threaded; a program
//   that is not gives each thread its own objects or its own lock around them.
class Env {
 public:
  virtual ~Env() = default;

  // ---- Family paths
  virtual const CodePage& code_page() const = 0;
  // The host path of a family path; the empty text for paths that name nothing
  // (\\server\share). Existing components are found ignoring case.
  virtual std::string HostPath(std::string_view path) = 0;
  // Why the host cannot hold a family path (a colon that does not follow a drive letter,
  // a NUL byte, a name or path longer than the host's limits); the empty text otherwise.
  // Such a path names nothing: it reads as missing and takes no write.
  virtual std::string PathProblem(std::string_view path) = 0;
  // The family path of a host path: the drive whose folder holds it, else Z:.
  virtual std::string FamilyPathOfHost(std::string_view host_path) = 0;
  // The application folder as a family path (no trailing "\"); created when missing.
  virtual std::string ApplicationFolder() = 0;
  // The program file's name without extension ("olm", "trawlix").
  virtual std::string ProgramName() = 0;

  // ---- Files
  // Looks a path up; a path that exists exactly costs one stat.
  virtual std::optional<FileInfo> Stat(std::string_view path) = 0;
  // Reads the whole file into *contents (its capacity is reused). For files that may be
  // big (a keyword scan), read pieces with OpenRandomAccess and ReadInto instead.
  virtual Status ReadFile(std::string_view path, std::string* contents) = 0;
  // ReadFile, and the file's stamp taken before its first byte is read (from the open
  // file where the host can): a change that lands during or after the read moves the file
  // past this stamp, so what was read is never filed under a stamp newer than itself.
  // The stamp is invalid when the file could not be stamped.
  virtual Status ReadFileStamped(std::string_view path, std::string* contents, FileStamp* stamp);
  // Reads a companion file that a writer of ours made beside the file `beside` (a
  // databank's journal), trusting it only as that: a regular file at the name itself (a
  // symbolic link there is never followed) that belongs to the owner of `beside`.
  // Otherwise nothing is read and the status says why.
  virtual Status ReadCompanion(std::string_view path, std::string_view beside,
                               std::string* contents) = 0;
  // Appends to the file, creating it when missing.
  virtual Status AppendFile(std::string_view path, std::string_view data) = 0;
  // AppendFile for a file that holds what others must not read (a log of message texts):
  // when it is created, it is readable and writable by its owner only.
  virtual Status AppendPrivate(std::string_view path, std::string_view data) = 0;
  // Creates a file that must not exist yet (a symbolic link at the name counts as one,
  // and is never followed) and writes data into it; on failure there is no file (one that
  // existed already is left alone). With `access_of`, a file the new
  // one replaces or keeps bytes of, the new file has that file's permission bits, and
  // its owner and group as far as this process may set them, before a byte is written,
  // so it is never open to more eyes than that file; and it is not made at all (EACCES)
  // when this process may not write that file, as an append to it would fail.
  virtual Status WriteNewFile(std::string_view path, std::string_view data,
                              std::string_view access_of = {}) = 0;
  virtual std::unique_ptr<RandomAccessFile> OpenRandomAccess(std::string_view path) = 0;
  // Opens a file for reading on behalf of another computer: only a regular file that,
  // every link resolved, lies inside one of the family's drives other than the host's
  // root (Z: by default) or inside one of also_folders (family paths). What is opened is
  // what was checked: the resolved name is opened without following a last link, and the
  // open file's own path is checked again. nullptr, with *why, otherwise.
  virtual std::unique_ptr<RandomAccessFile> OpenShared(std::string_view path,
                                                       const std::vector<std::string>& also_folders,
                                                       std::string* why) = 0;
  // Forces the file's content to the disk (fsync); waits for the device.
  virtual Status SyncFile(std::string_view path) = 0;
  // The family path of the file that path names when its last component is a symbolic
  // link, the links followed to the end; path itself otherwise (also for a link that
  // leads nowhere).
  virtual std::string FollowLinks(std::string_view path) = 0;
  // Renames, replacing an existing target in one step.
  virtual Status RenameFile(std::string_view from, std::string_view to) = 0;
  virtual Status DeleteFile(std::string_view path) = 0;
  // Makes new_path a second name of existing; fails when new_path exists.
  virtual Status LinkFile(std::string_view existing, std::string_view new_path) = 0;
  // Creates the folder and any missing parents inside the family root; the root itself
  // is never made here (a missing root is a family that is not there).
  virtual Status CreateFolder(std::string_view path) = 0;
  // Makes the family root (and its parents) when missing: the start of a new family.
  virtual Status CreateFamilyRoot() = 0;
  // Waits for an exclusive lock on the file that the path names at the moment the lock
  // is granted (a file renamed over meanwhile is locked anew). With create, a missing
  // file is created empty; without, a missing file gives nullptr. While another holds
  // the lock the waiter does not keep the file open (it looks again in short pauses):
  // an open file would refuse the holder the lease it replaces the file under.
  // With writable, the file is held open for writing too where this process may write it,
  // so the holder of a lease on it can append through the lock (AppendHeld); without,
  // it is held for reading only, and closing it tells no watcher of a change.
  virtual std::unique_ptr<FileLock> LockFile(std::string_view path, bool create,
                                             bool writable = false) = 0;
  // Appends to the file (created when missing) in one write through a handle that holds
  // the file's exclusive OS lock, as LockFile takes it: a writer that waited while the
  // file was replaced appends to the new one. The lock goes with the handle.
  virtual Status AppendLocked(std::string_view path, std::string_view data) = 0;
  // Opens the file (created when missing) for appending and takes its lock, as
  // AppendLocked does; nullptr and the reason in *status when it cannot.
  virtual std::unique_ptr<LockedAppendFile> OpenAppendLocked(std::string_view path,
                                                             Status* status) = 0;
  // Takes the file's exclusive lock only if no other open file holds it: nullptr at once
  // otherwise (*busy true) or when the file is missing (*busy false). Locks the file that
  // the path names when the lock is granted, as LockFile does.
  virtual std::unique_ptr<FileLock> TryLockFile(std::string_view path, bool* busy) = 0;

  // ---- Write leases
  // A write lease on the file a FileLock holds open is the way to replace a shared file
  // only while no one else has it open. While it is held, another process's open of the
  // file waits, up to the system's lease-break time (45 s by default), until the lease is
  // let go; so is an open by this process, and this process's own open files of it
  // (except the lock's) refuse the lease: a holder opens no file of it, and lets the
  // lease go as soon as it can. Replacing the file by rename while it is held
  // leaves any such waiting open on the old file, which LeaseBroken tells.
  virtual LeaseResult LeaseFile(FileLock& lock) = 0;
  // Whether a writer has come to open the leased file and waits (a reader that comes is
  // let in to the old content when the lease goes, which harms nothing).
  virtual bool LeaseBroken(FileLock& lock) = 0;
  // Lets go of the lease (when held), keeping the OS lock: what waited to open the file
  // goes on. A lease may be taken again later.
  virtual void EndLease(FileLock& lock) = 0;
  // Lets go of the lease and of the OS lock, keeping the file open for ReadHeld.
  virtual void LetGoOfFile(FileLock& lock) = 0;
  // Reads the file that lock holds open from offset to its end, whether or not a name
  // still leads to it.
  virtual Status ReadHeld(FileLock& lock, int64_t offset, std::string* out) = 0;
  // Appends to the file that lock holds open, in one write at its end; for the holder of
  // a lease on it, who may not open it anew. Fails when the lock's file is open for
  // reading only (a file this process may not write).
  virtual Status AppendHeld(FileLock& lock, std::string_view data) = 0;

  // The process's table of file numbers (a wrapper hands out its base's).
  virtual FileNumbers& file_numbers() { return file_numbers_; }

  // ---- Clock
  // Seconds since local midnight, in single precision.
  virtual float Timer() = 0;
  virtual LocalTime Now() = 0;
  virtual LocalTime ToLocalTime(int64_t unix_seconds) = 0;
  // Seconds on a clock that never jumps; for waits.
  virtual double MonotonicSeconds() = 0;
  virtual void Sleep(double seconds) = 0;

  // ---- Environment
  virtual std::optional<std::string> GetVariable(std::string_view name) = 0;

  // ---- Random numbers
  virtual void Randomize() = 0;
  // Uniform in [0, 1).
  virtual float Rnd() = 0;

  // ---- Programs, host events and the window
  // Starts the command line detached (split by the Windows rules, no shell). A start
  // that fails is silent.
  virtual void StartProgram(std::string_view command_line, int window_state) = 0;

  enum class HostEvent { kTimeout, kClose, kFileChange };
  // Sleeps until `seconds` have passed on the monotonic clock (infinity: no limit), the
  // process is asked to close (SIGINT or SIGTERM) or a watched file changes; 0 only looks.
  // Never spins. The first call (or CloseRequested) makes the close signals arrive here
  // instead of ending the process.
  virtual HostEvent WaitForEvent(double seconds) = 0;
  // A close signal came (stays true once seen).
  virtual bool CloseRequested() = 0;
  // Adds a file whose changes (written, created, renamed over, deleted) end WaitForEvent
  // with kFileChange; the file need not exist yet, its folder must.
  virtual Status WatchFile(std::string_view path) = 0;

  // The window of the program; a process ends by returning from its loop to main, never
  // from inside the window.
  virtual Window& window() = 0;

  // ---- The terminal
  // Whether standard error is a terminal (a person watches: a wait says what it waits for).
  virtual bool StandardErrorIsTerminal() = 0;
  // The columns of the terminal on standard output; 0 when it is no terminal.
  virtual int TerminalColumns() = 0;

  // ---- Conveniences built on the above
  bool FileExists(std::string_view path) {
    auto info = Stat(path);
    return info && !info->is_folder;
  }
  // A variable holding a folder (OLM, TEMP, TMP, OLM_APPDIR): a host path that begins
  // with "/" is turned into its family path; the empty text when unset.
  std::string FolderVariable(std::string_view name);

 private:
  FileNumbers file_numbers_;
};

// "MM-DD-YYYY" and "HH:MM:SS".
std::string DateText(const LocalTime& t);
std::string TimeText(const LocalTime& t);

}  // namespace olm
