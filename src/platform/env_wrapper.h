// An Env that hands every call to another Env. Fakes derive from it and replace only
// what they fake (the clock, the window, failing calls), so they compose: a fault-
// injecting Env can wrap a fake-clock Env that wraps the POSIX one.
#pragma once

#include "platform/env.h"

namespace olm {

// Forwards each call to the wrapped Env unchanged. ReadFileStamped, FileExists and FolderVariable
// are not overridden, so they run Env's own code over this wrapper's Stat, ReadFile and
// GetVariable. A fake that replaces one of those therefore changes them too.
class EnvWrapper : public Env {
 public:
  // The base is held by reference, not owned: it must outlive the wrapper, and several wrappers
  // may share one base.
  explicit EnvWrapper(Env& base) : base_(base) {}
  // Lets a fake pass a call on to the next layer after changing or checking it.
  Env& base() { return base_; }

  const CodePage& code_page() const override { return base_.code_page(); }
  std::string HostPath(std::string_view path) override { return base_.HostPath(path); }
  std::string PathProblem(std::string_view path) override { return base_.PathProblem(path); }
  std::string FamilyPathOfHost(std::string_view host_path) override {
    return base_.FamilyPathOfHost(host_path);
  }
  std::string ApplicationFolder() override { return base_.ApplicationFolder(); }
  std::string ProgramName() override { return base_.ProgramName(); }

  std::optional<FileInfo> Stat(std::string_view path) override { return base_.Stat(path); }
  Status ReadFile(std::string_view path, std::string* contents) override {
    return base_.ReadFile(path, contents);
  }
  Status ReadCompanion(std::string_view path, std::string_view beside,
                       std::string* contents) override {
    return base_.ReadCompanion(path, beside, contents);
  }
  Status AppendFile(std::string_view path, std::string_view data) override {
    return base_.AppendFile(path, data);
  }
  Status AppendPrivate(std::string_view path, std::string_view data) override {
    return base_.AppendPrivate(path, data);
  }
  // The default argument is repeated because defaults bind to the static type: a call through an
  // EnvWrapper reference gets the same empty access_of as a call through Env.
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    return base_.WriteNewFile(path, data, access_of);
  }
  std::string FollowLinks(std::string_view path) override { return base_.FollowLinks(path); }
  std::unique_ptr<RandomAccessFile> OpenRandomAccess(std::string_view path) override {
    return base_.OpenRandomAccess(path);
  }
  std::unique_ptr<RandomAccessFile> OpenShared(std::string_view path,
                                               const std::vector<std::string>& also_folders,
                                               std::string* why) override {
    return base_.OpenShared(path, also_folders, why);
  }
  Status SyncFile(std::string_view path) override { return base_.SyncFile(path); }
  Status RenameFile(std::string_view from, std::string_view to) override {
    return base_.RenameFile(from, to);
  }
  Status DeleteFile(std::string_view path) override { return base_.DeleteFile(path); }
  Status LinkFile(std::string_view existing, std::string_view new_path) override {
    return base_.LinkFile(existing, new_path);
  }
  Status CreateFolder(std::string_view path) override { return base_.CreateFolder(path); }
  // Likewise writable defaults to false here, matching Env, so a call that leaves it out takes a
  // read-only lock whichever layer it is made through.
  std::unique_ptr<FileLock> LockFile(std::string_view path, bool create,
                                     bool writable = false) override {
    return base_.LockFile(path, create, writable);
  }
  Status CreateFamilyRoot() override { return base_.CreateFamilyRoot(); }
  bool StandardErrorIsTerminal() override { return base_.StandardErrorIsTerminal(); }
  int TerminalColumns() override { return base_.TerminalColumns(); }
  Status AppendLocked(std::string_view path, std::string_view data) override {
    return base_.AppendLocked(path, data);
  }
  std::unique_ptr<LockedAppendFile> OpenAppendLocked(std::string_view path,
                                                     Status* status) override {
    return base_.OpenAppendLocked(path, status);
  }
  std::unique_ptr<FileLock> TryLockFile(std::string_view path, bool* busy) override {
    return base_.TryLockFile(path, busy);
  }
  // The FileLock is passed on unchanged, so a lock from this wrapper's LockFile or TryLockFile
  // (which are the base's) reaches the base that made it.
  LeaseResult LeaseFile(FileLock& lock) override { return base_.LeaseFile(lock); }
  bool LeaseBroken(FileLock& lock) override { return base_.LeaseBroken(lock); }
  void EndLease(FileLock& lock) override { base_.EndLease(lock); }
  void LetGoOfFile(FileLock& lock) override { base_.LetGoOfFile(lock); }
  Status ReadHeld(FileLock& lock, int64_t offset, std::string* out) override {
    return base_.ReadHeld(lock, offset, out);
  }
  Status AppendHeld(FileLock& lock, std::string_view data) override {
    return base_.AppendHeld(lock, data);
  }
  // Forwarded so that every layer of a chain uses the base's single table of file numbers rather
  // than each wrapper's own.
  FileNumbers& file_numbers() override { return base_.file_numbers(); }

  // Each clock call is forwarded on its own, and none is derived from another here. A fake clock
  // must therefore override every call it changes, Sleep and MonotonicSeconds included.
  float Timer() override { return base_.Timer(); }
  LocalTime Now() override { return base_.Now(); }
  LocalTime ToLocalTime(int64_t unix_seconds) override { return base_.ToLocalTime(unix_seconds); }
  double MonotonicSeconds() override { return base_.MonotonicSeconds(); }
  void Sleep(double seconds) override { base_.Sleep(seconds); }

  std::optional<std::string> GetVariable(std::string_view name) override {
    return base_.GetVariable(name);
  }

  void Randomize() override { base_.Randomize(); }
  float Rnd() override { return base_.Rnd(); }

  void StartProgram(std::string_view command_line, int window_state) override {
    base_.StartProgram(command_line, window_state);
  }
  // The close signals and watched files are those the base has, since CloseRequested and WatchFile
  // are forwarded as well.
  HostEvent WaitForEvent(double seconds) override { return base_.WaitForEvent(seconds); }
  bool CloseRequested() override { return base_.CloseRequested(); }
  Status WatchFile(std::string_view path) override { return base_.WatchFile(path); }
  // Returns the base's window by reference; a fake puts in its own window by overriding this.
  Window& window() override { return base_.window(); }

 private:
  Env& base_;
};

}  // namespace olm
