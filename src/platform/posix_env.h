// The Linux implementation of the host layer.
#pragma once

#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/family_paths.h"
#include "platform/host_events.h"

namespace olm {

// Where the family lives on this host and how its texts are encoded; read from the
// process environment by FromEnvironment, or built directly by tests.
struct HostSettings {
  std::string olm_root;  // host folder of the drives
  std::string appdir;    // OLM_APPDIR as given (family or host path), or empty
  CodePage::Id code_page = CodePage::Id::k1250;
  std::string program_name;  // without folder or extension
  // Why a setting cannot be used ("OLM_CODEPAGE: ..."); empty when all can.
  std::string problem;

  static HostSettings FromEnvironment(std::string_view argv0);
};

class PosixEnv : public Env {
 public:
  // Without a window, a HeadlessWindow that waits through this Env.
  explicit PosixEnv(HostSettings settings, std::unique_ptr<Window> window = nullptr);
  ~PosixEnv() override;
  // Replaces the window; for a window that waits through this Env and so is made after it.
  void SetWindow(std::unique_ptr<Window> window) { window_ = std::move(window); }

  const CodePage& code_page() const override { return code_page_; }
  std::string HostPath(std::string_view path) override;
  std::string PathProblem(std::string_view path) override;
  std::string FamilyPathOfHost(std::string_view host_path) override;
  std::string ApplicationFolder() override;
  std::string ProgramName() override { return settings_.program_name; }

  std::optional<FileInfo> Stat(std::string_view path) override;
  Status ReadFile(std::string_view path, std::string* contents) override;
  Status ReadFileStamped(std::string_view path, std::string* contents, FileStamp* stamp) override;
  Status ReadCompanion(std::string_view path, std::string_view beside,
                       std::string* contents) override;
  Status AppendFile(std::string_view path, std::string_view data) override;
  Status AppendPrivate(std::string_view path, std::string_view data) override;
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override;
  std::string FollowLinks(std::string_view path) override;
  std::unique_ptr<RandomAccessFile> OpenRandomAccess(std::string_view path) override;
  std::unique_ptr<RandomAccessFile> OpenShared(std::string_view path,
                                               const std::vector<std::string>& also_folders,
                                               std::string* why) override;
  Status SyncFile(std::string_view path) override;
  Status RenameFile(std::string_view from, std::string_view to) override;
  Status DeleteFile(std::string_view path) override;
  Status LinkFile(std::string_view existing, std::string_view new_path) override;
  Status CreateFolder(std::string_view path) override;
  Status CreateFamilyRoot() override;
  std::unique_ptr<FileLock> LockFile(std::string_view path, bool create,
                                     bool writable = false) override;
  Status AppendLocked(std::string_view path, std::string_view data) override;
  std::unique_ptr<LockedAppendFile> OpenAppendLocked(std::string_view path,
                                                     Status* status) override;
  std::unique_ptr<FileLock> TryLockFile(std::string_view path, bool* busy) override;
  bool StandardErrorIsTerminal() override;
  int TerminalColumns() override;
  LeaseResult LeaseFile(FileLock& lock) override;
  bool LeaseBroken(FileLock& lock) override;
  void EndLease(FileLock& lock) override;
  void LetGoOfFile(FileLock& lock) override;
  Status ReadHeld(FileLock& lock, int64_t offset, std::string* out) override;
  Status AppendHeld(FileLock& lock, std::string_view data) override;

  float Timer() override;
  LocalTime Now() override;
  LocalTime ToLocalTime(int64_t unix_seconds) override;
  double MonotonicSeconds() override;
  void Sleep(double seconds) override;

  std::optional<std::string> GetVariable(std::string_view name) override;

  void Randomize() override;
  float Rnd() override;

  void StartProgram(std::string_view command_line, int window_state) override;
  HostEvent WaitForEvent(double seconds) override;
  bool CloseRequested() override { return events_.CloseRequested(); }
  Status WatchFile(std::string_view path) override;
  Window& window() override { return *window_; }
  // The close signals and file changes that WaitForEvent reports, for a window whose
  // toolkit runs its own event loop and must watch their descriptors.
  HostEvents& host_events() { return events_; }

  const FamilyPaths& paths() const { return paths_; }

 private:
  std::string CurrentFolder();
  // The host path of a family path in the case it was given (no look-up).
  const std::string& ExactHostPath(std::string_view path);
  // Opens the file a family path names with flags (O_CLOEXEC added), creating it when it
  // does not exist; *host is the host path opened. See the definition for why creation
  // takes a lock. -1 with errno on failure (ENOENT for a path that names nothing).
  int OpenOrCreate(std::string_view path, int flags, std::string* host, mode_t mode = 0666);

  HostSettings settings_;
  CodePage code_page_;
  FamilyPaths paths_;
  HostEvents events_;
  std::unique_ptr<Window> window_;
  std::string app_folder_;           // memo once created
  bool lease_signal_ready_ = false;  // the lease-break signal no longer ends the process
  struct {
    std::string family, host, bare_name;
  } exact_memo_;
  std::string scratch_host_;
  struct {
    std::string host, family;
  } cwd_memo_;
  uint64_t random_state_ = 0x2545F4914F6CDD1DULL;
  struct {
    int64_t unix_seconds = -1;
    int since_midnight = 0;
  } timer_memo_;  // local seconds since midnight of the last whole second Timer() read
};

}  // namespace olm
