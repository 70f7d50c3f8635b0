// The Linux host layer: POSIX file calls on mapped paths, the local clock, the
// environment and a small random generator.
#include "platform/posix_env.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "text/text.h"

namespace olm {
namespace {

std::string Basename(std::string_view host) {
  size_t slash = host.rfind('/');
  return std::string(slash == std::string_view::npos ? host : host.substr(slash + 1));
}

// The context of a failed call: the operation and the family path it was given.
std::string Context(std::string_view op, std::string_view path) {
  std::string c(op);
  c.append(" ").append(path);
  return c;
}

// A family path that maps to no host file (\\server\share).
Status NoHostPath(std::string_view op, std::string_view path) {
  return Status::Error(Context(op, path), "names no file of this host");
}

// Gives the errno of the failed write (0 when all was written).
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The host path with every link resolved; empty (errno set) when it cannot be.
std::string ResolvedHostPath(const std::string& host) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(host.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string();
}

class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class PosixRandomAccessFile : public RandomAccessFile {
 public:
  PosixRandomAccessFile(int fd, std::string_view path) : fd_(fd), path_(path) {}
  ~PosixRandomAccessFile() override { ::close(fd_); }

  Status ReadInto(int64_t offset, size_t n, char* dst, size_t* got) override {
    size_t done = 0;
    Status status;
    while (done < n) {
      ssize_t r = ::pread(fd_, dst + done, n - done, offset + static_cast<int64_t>(done));
      if (r < 0) {
        if (errno == EINTR) continue;
        status = PosixError(Context("read", path_), errno);
        break;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return status;
  }

  Status Write(int64_t offset, std::string_view data) override {
    while (!data.empty()) {
      ssize_t w = ::pwrite(fd_, data.data(), data.size(), offset);
      if (w < 0) {
        if (errno == EINTR) continue;
        return PosixError(Context("write", path_), errno);
      }
      data.remove_prefix(static_cast<size_t>(w));
      offset += w;
    }
    return Status::OK();
  }

  Status Truncate(int64_t length) override {
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return PosixError(Context("truncate", path_), errno);
    }
    return Status::OK();
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }  // closing drops the flock and any lease
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Our writers wait for a file's lock without keeping the file open while another holds
// it: a replacement renames a shared file only under a write lease, which any other open
// file of it refuses, so a waiter that sat on an open file would hold every rewrite up.
// So the lock is tried, and while busy the file is closed, a pause taken (growing from
// 50 us to 2 ms: most holders are done within microseconds) and the file opened anew.
class LockWait {
 public:
  enum Outcome { kLocked, kAgain, kFailed };
  // Takes fd's lock if it is free. While another holds it, closes fd and pauses: the
  // caller opens the file again (kAgain). kFailed leaves errno set.
  Outcome Lock(FdGuard& fd) {
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return kFailed;
      fd.reset(-1);
      Pause();
      return kAgain;
    }
    return kLocked;
  }
  void Pause() {
    struct timespec ts {
      0, pause_ns_
    };
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    pause_ns_ = std::min<long>(pause_ns_ * 2, 2'000'000);
  }

 private:
  long pause_ns_ = 50'000;
};

// open(2) with O_NONBLOCK, which regular files ignore except for one thing: while
// another process holds a write lease on the file (it is replacing it) the open fails
// with EWOULDBLOCK instead of waiting. That wait is taken here, in short pauses; the
// kernel ends any lease within its lease-break time.
int OpenNonBlocking(const char* host, int flags) {
  LockWait wait;
  for (;;) {
    const int fd = ::open(host, flags | O_NONBLOCK);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    wait.Pause();
  }
}

// The lease-break signal (SIGIO) ends a process by default. A lease holder here asks the
// kernel with F_GETLEASE instead of waiting for the signal, so the signal only has to
// arrive harmlessly; a handler (not SIG_IGN) leaves programs started later as they were.
void OnLeaseBreak(int) {}

void MakeLeaseSignalHarmless() {
  struct sigaction old {};
  if (::sigaction(SIGIO, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = OnLeaseBreak;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGIO, &action, nullptr);
}

// Gives the open file the owner, group and permission bits of model, as far as this
// process may: the errno of a failed mode change (0 when done). Owner and group go first,
// since a change of owner clears the set-id bits. A group that cannot be kept loses its
// bits, so the file opens to no one the model's group did not hold.
int MatchAccess(int fd, const struct stat& model) {
  mode_t mode = model.st_mode & 07777;
  if (::fchown(fd, model.st_uid, model.st_gid) != 0 && ::fchown(fd, -1, model.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  }
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.length = static_cast<int64_t>(st.st_size);
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  return s;
}

LocalTime FromTm(const struct tm& tm) {
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool IsAbsoluteFamilyPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return true;
  return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

}  // namespace

HostSettings HostSettings::FromEnvironment(std::string_view argv0) {
  HostSettings s;
  if (const char* root = std::getenv("OLM_ROOT"); root != nullptr && *root != '\0') {
    s.olm_root = root;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    s.olm_root = std::string(xdg) + "/olm";
  } else {
    const char* home = std::getenv("HOME");
    s.olm_root = std::string(home != nullptr ? home : "") + "/.local/share/olm";
  }
  if (const char* appdir = std::getenv("OLM_APPDIR"); appdir != nullptr) s.appdir = appdir;
  if (const char* cp = std::getenv("OLM_CODEPAGE"); cp != nullptr && *cp != '\0') {
    // Another code page would read every family text wrongly: refused, not guessed.
    if (std::string_view(cp) != "1250" && std::string_view(cp) != "1252") {
      s.problem = "OLM_CODEPAGE: unknown code page '" + std::string(cp) + "' (1250 or 1252)";
    }
    s.code_page = CodePage::FromSetting(cp).id();
  }
  std::string name = Basename(argv0);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  s.program_name = name.empty() ? "olm" : name;
  return s;
}

PosixEnv::PosixEnv(HostSettings settings, std::unique_ptr<Window> window)
    : settings_(std::move(settings)),
      code_page_(settings_.code_page),
      paths_(settings_.olm_root, code_page_),
      window_(window ? std::move(window) : std::make_unique<HeadlessWindow>(*this)) {}

PosixEnv::~PosixEnv() = default;

std::string PosixEnv::CurrentFolder() {
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return "C:\\";
  // Finding the drive of a host folder reads folders; the current folder rarely moves.
  if (cwd_memo_.host != buf) {
    cwd_memo_.host = buf;
    cwd_memo_.family = paths_.ToFamily(buf);
  }
  return cwd_memo_.family;
}

std::string PosixEnv::HostPath(std::string_view path) {
  // The remembered exact mapping answers when the name exists as given; the search
  // that ignores case runs only when it does not.
  const std::string& exact = ExactHostPath(path);
  struct stat st;
  if (exact.empty() || ::lstat(exact.c_str(), &st) == 0) return exact;
  return paths_.ToHost(path, IsAbsoluteFamilyPath(path) ? std::string() : CurrentFolder());
}

std::string PosixEnv::PathProblem(std::string_view path) {
  return std::string(
      paths_.HostCannotHold(path, IsAbsoluteFamilyPath(path) ? std::string() : CurrentFolder()));
}

std::string PosixEnv::FamilyPathOfHost(std::string_view host_path) {
  return paths_.ToFamily(host_path);
}

std::string PosixEnv::ApplicationFolder() {
  if (!app_folder_.empty()) return app_folder_;
  std::string folder;
  if (!settings_.appdir.empty()) {
    folder = settings_.appdir[0] == '/' ? paths_.ToFamily(settings_.appdir)
                                        : paths_.Normalise(settings_.appdir, CurrentFolder());
  } else {
    folder = "C:\\OLM\\" + settings_.program_name;
  }
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  // A folder that cannot be made shows later, as the failure of the first write into it.
  CreateFolder(folder).IgnoreError();
  app_folder_ = folder;
  return app_folder_;
}

const std::string& PosixEnv::ExactHostPath(std::string_view path) {
  // The store asks for the same few paths over and over; the exact mapping of an
  // absolute path depends on nothing but the text, so the last one is remembered.
  const bool absolute = IsAbsoluteFamilyPath(path);
  if (absolute && path == exact_memo_.family) return exact_memo_.host;
  std::string host = absolute ? paths_.MapExact(path, {}) : paths_.MapExact(path, CurrentFolder());
  if (!absolute) {
    scratch_host_ = std::move(host);
    return scratch_host_;
  }
  exact_memo_.family = path;
  exact_memo_.host = std::move(host);
  exact_memo_.bare_name = code_page_.FromUtf8(Basename(exact_memo_.host));
  return exact_memo_.host;
}

int PosixEnv::OpenOrCreate(std::string_view path, int flags, std::string* host, mode_t mode) {
  *host = HostPath(path);
  if (host->empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(host->c_str(), flags | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  // Two writers of ours that create one name under two spellings at once (Bank, bank)
  // would each find no file and make their own, splitting the databank in two. So the
  // creation runs under an OS lock on the folder, and the name is looked up again inside
  // it: the second writer finds the first one's file.
  const size_t slash = host->rfind('/');
  const std::string folder = slash == 0 ? "/" : host->substr(0, slash);
  FdGuard folder_lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_lock.get() < 0) return -1;  // no folder: nothing to create in
  while (::flock(folder_lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return -1;
  }
  *host = HostPath(path);
  return ::open(host->c_str(), flags | O_CREAT | O_CLOEXEC, mode);
}

std::optional<FileInfo> PosixEnv::Stat(std::string_view path) {
  // The exact name first: one stat when it exists; the case-insensitive search of the
  // folders only when it does not.
  const std::string& exact = ExactHostPath(path);
  if (exact.empty()) return std::nullopt;
  struct stat st;
  FileInfo info;
  if (::stat(exact.c_str(), &st) == 0) {
    info.bare_name =
        &exact == &exact_memo_.host ? exact_memo_.bare_name : code_page_.FromUtf8(Basename(exact));
  } else {
    std::string found = HostPath(path);
    // The same name again would fail the same way.
    if (found.empty() || found == exact || ::stat(found.c_str(), &st) != 0) return std::nullopt;
    info.bare_name = code_page_.FromUtf8(Basename(found));
  }
  info.is_folder = S_ISDIR(st.st_mode);
  info.length = static_cast<int64_t>(st.st_size);
  info.mtime_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  info.stamp = StampOf(st);
  return info;
}

namespace {

// Reads the whole open file (st: its fstat) into *contents.
Status ReadOpenFile(int fd, const struct stat& st, std::string_view path, std::string* contents) {
  size_t want = static_cast<size_t>(st.st_size) + 1;  // +1 notices a file that grew
  size_t have = 0;
  for (;;) {
    if (contents->size() < have + want) contents->resize(have + want);
    ssize_t n = ::read(fd, contents->data() + have, contents->size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      contents->resize(have);
      return PosixError(Context("read", path), errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
    want = 64 * 1024;
  }
  contents->resize(have);
  return Status::OK();
}

}  // namespace

Status PosixEnv::ReadFile(std::string_view path, std::string* contents) {
  FileStamp stamp;
  return ReadFileStamped(path, contents, &stamp);
}

Status PosixEnv::ReadFileStamped(std::string_view path, std::string* contents, FileStamp* stamp) {
  contents->clear();
  *stamp = FileStamp{};
  const std::string& exact = ExactHostPath(path);
  if (exact.empty()) return NoHostPath("read", path);
  // Not blocking: a FIFO would hold the open until a writer came. (Regular files ignore
  // the flag.)
  FdGuard fd(OpenNonBlocking(exact.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) {
    std::string found = HostPath(path);  // the name in another letter case
    if (!found.empty()) fd.reset(OpenNonBlocking(found.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 && found.empty()) errno = ENOENT;
  }
  if (fd.get() < 0) return PosixError(Context("open", path), errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return PosixError(Context("stat", path), errno);
  if (S_ISDIR(st.st_mode)) return PosixError(Context("read", path), EISDIR);
  // A device, FIFO or socket is no file of the family, and some never end (/dev/zero).
  if (!S_ISREG(st.st_mode)) return Status::Error(Context("read", path), "not a regular file");
  *stamp = StampOf(st);
  return ReadOpenFile(fd.get(), st, path, contents);
}

Status PosixEnv::ReadCompanion(std::string_view path, std::string_view beside,
                               std::string* contents) {
  contents->clear();
  const std::string& exact = ExactHostPath(path);
  if (exact.empty()) return NoHostPath("read", path);
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  FdGuard fd(::open(exact.c_str(), kFlags));
  if (fd.get() < 0 && errno == ENOENT) {
    std::string found = HostPath(path);  // the name in another letter case
    if (!found.empty()) fd.reset(::open(found.c_str(), kFlags));
    if (fd.get() < 0 && found.empty()) errno = ENOENT;
  }
  if (fd.get() < 0 && errno == ELOOP) {
    return Status::Error(Context("read", path), "it is a symbolic link (not followed)");
  }
  if (fd.get() < 0) return PosixError(Context("open", path), errno);
  struct stat st, owner;
  if (::fstat(fd.get(), &st) != 0) return PosixError(Context("stat", path), errno);
  if (!S_ISREG(st.st_mode)) return Status::Error(Context("read", path), "not a regular file");
  const std::string beside_host = HostPath(beside);
  if (beside_host.empty() || ::stat(beside_host.c_str(), &owner) != 0) {
    return PosixError(Context("stat", beside), beside_host.empty() ? ENOENT : errno);
  }
  if (st.st_uid != owner.st_uid) {
    return Status::Error(Context("read", path), "it belongs to user " + std::to_string(st.st_uid) +
                                                    ", " + std::string(beside) + " to user " +
                                                    std::to_string(owner.st_uid));
  }
  return ReadOpenFile(fd.get(), st, path, contents);
}

Status PosixEnv::AppendFile(std::string_view path, std::string_view data) {
  std::string host;
  FdGuard fd(OpenOrCreate(path, O_WRONLY | O_APPEND, &host));
  if (fd.get() < 0 && host.empty()) return NoHostPath("append to", path);
  if (fd.get() < 0) return PosixError(Context("open", path), errno);
  if (int e = WriteAll(fd.get(), data)) return PosixError(Context("append to", path), e);
  return Status::OK();
}

Status PosixEnv::AppendPrivate(std::string_view path, std::string_view data) {
  std::string host;
  FdGuard fd(OpenOrCreate(path, O_WRONLY | O_APPEND, &host, 0600));
  if (fd.get() < 0 && host.empty()) return NoHostPath("append to", path);
  if (fd.get() < 0) return PosixError(Context("open", path), errno);
  if (int e = WriteAll(fd.get(), data)) return PosixError(Context("append to", path), e);
  return Status::OK();
}

Status PosixEnv::WriteNewFile(std::string_view path, std::string_view data,
                              std::string_view access_of) {
  std::string host = HostPath(path);
  if (host.empty()) return NoHostPath("create", path);
  struct stat model;
  if (!access_of.empty()) {
    std::string old = HostPath(access_of);
    if (old.empty()) return NoHostPath("replace", access_of);
    if (::stat(old.c_str(), &model) != 0) return PosixError(Context("stat", access_of), errno);
    // The rename would succeed where an append is refused: ask as the append would.
    if (::faccessat(AT_FDCWD, old.c_str(), W_OK, AT_EACCESS) != 0) {
      return PosixError(Context("write", access_of), errno);
    }
  }
  // A replacement starts private and opens up only to what the old file allowed.
  // Exclusive, and never through a link: a name someone else put there (a link to a file
  // of theirs or ours) fails the write instead of taking its bytes.
  FdGuard fd(::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    access_of.empty() ? 0666 : 0600));
  if (fd.get() < 0) return PosixError(Context("create", path), errno);
  int e = 0;
  if (!access_of.empty()) e = MatchAccess(fd.get(), model);
  if (e == 0) e = WriteAll(fd.get(), data);
  if (e == 0) return Status::OK();
  ::unlink(host.c_str());  // a file that holds part of data would pass for a whole one
  return PosixError(Context("write", path), e);
}

std::string PosixEnv::FollowLinks(std::string_view path) {
  std::string host = HostPath(path);
  struct stat st;
  if (host.empty() || ::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    return std::string(path);
  }
  char* target = ::realpath(host.c_str(), nullptr);
  if (target == nullptr) return std::string(path);
  std::string family = paths_.ToFamily(target);
  std::free(target);
  return family;
}

std::unique_ptr<RandomAccessFile> PosixEnv::OpenRandomAccess(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return nullptr;
  // Not blocking, and regular files only: a device or FIFO is no file of the family,
  // and some never end (/dev/zero) or never answer.
  int fd = OpenNonBlocking(host.c_str(), O_RDWR | O_CLOEXEC);
  // A file we may only read is still read (the keyword scan); its writes then fail.
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = OpenNonBlocking(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixRandomAccessFile>(fd, path);
}

std::unique_ptr<RandomAccessFile> PosixEnv::OpenShared(std::string_view path,
                                                       const std::vector<std::string>& also_folders,
                                                       std::string* why) {
  const std::string host = HostPath(path);
  if (host.empty()) {
    *why = "it names no file";
    return nullptr;
  }
  std::vector<std::string> shared = paths_.SharedDriveFolders();
  for (const std::string& folder : also_folders) {
    std::string real = ResolvedHostPath(HostPath(folder));
    if (!real.empty()) shared.push_back(std::move(real));
  }
  auto inside = [&](const std::string& real) {
    for (const std::string& folder : shared) {
      if (HostPathUnder(real, folder)) return true;
    }
    return false;
  };
  const std::string real = ResolvedHostPath(host);
  if (real.empty()) {
    *why = "it cannot be resolved: " + std::string(std::strerror(errno));
    return nullptr;
  }
  if (!inside(real)) {
    *why = "it lies outside the family's drives and shared folders (" + real + ")";
    return nullptr;
  }
  // Non-blocking: a FIFO put there meanwhile must not hold the open.
  FdGuard fd(OpenNonBlocking(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    *why = "it cannot be opened: " + std::string(std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
    return nullptr;
  }
  // A folder on the way replaced by a link since the check leads the open elsewhere:
  // the open file's own name tells where it really is.
  char opened[PATH_MAX];
  const std::string fd_link = "/proc/self/fd/" + std::to_string(fd.get());
  const ssize_t n = ::readlink(fd_link.c_str(), opened, sizeof opened - 1);
  if (n <= 0 || !inside(std::string(opened, static_cast<size_t>(n)))) {
    *why = "it lies outside the family's drives and shared folders";
    return nullptr;
  }
  return std::make_unique<PosixRandomAccessFile>(fd.release(), path);
}

Status PosixEnv::SyncFile(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return NoHostPath("sync", path);
  FdGuard fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return PosixError(Context("open", path), errno);
  if (::fdatasync(fd.get()) != 0) return PosixError(Context("sync", path), errno);
  return Status::OK();
}

Status PosixEnv::RenameFile(std::string_view from, std::string_view to) {
  std::string a = HostPath(from), b = HostPath(to);
  if (a.empty()) return NoHostPath("rename", from);
  if (b.empty()) return NoHostPath("rename to", to);
  if (::rename(a.c_str(), b.c_str()) != 0) {
    return PosixError(Context("rename", from).append(" to ").append(to), errno);
  }
  return Status::OK();
}

Status PosixEnv::DeleteFile(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return NoHostPath("delete", path);
  if (::unlink(host.c_str()) != 0) return PosixError(Context("delete", path), errno);
  return Status::OK();
}

Status PosixEnv::LinkFile(std::string_view existing, std::string_view new_path) {
  std::string a = HostPath(existing), b = HostPath(new_path);
  if (a.empty()) return NoHostPath("link", existing);
  if (b.empty()) return NoHostPath("link to", new_path);
  if (::link(a.c_str(), b.c_str()) != 0) {
    return PosixError(Context("link", existing).append(" to ").append(new_path), errno);
  }
  return Status::OK();
}

Status PosixEnv::CreateFolder(std::string_view path) {
  std::string host = HostPath(path);
  if (host.empty()) return NoHostPath("create folder", path);
  // The family root itself is never made here: a missing or mistyped OLM_ROOT would
  // otherwise become a new, empty family that the writes of its user disappear into.
  size_t first = 1;
  const std::string& root = paths_.root();
  if (!root.empty() && host.size() > root.size() && host.starts_with(root) &&
      host[root.size()] == '/') {
    struct stat root_stat;
    if (::stat(root.c_str(), &root_stat) != 0) {
      return PosixError(Context("create folder", path), errno);
    }
    first = root.size() + 1;
  }
  for (size_t i = first; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '/') {
      std::string part = host.substr(0, i);
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
        return PosixError(Context("create folder", path), errno);
      }
    }
  }
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return PosixError(Context("create folder", path), errno);
  if (!S_ISDIR(st.st_mode)) return PosixError(Context("create folder", path), ENOTDIR);
  return Status::OK();
}

Status PosixEnv::CreateFamilyRoot() {
  const std::string& root = paths_.root();
  if (root.empty()) return Status::Error("create the family root", "no root is set");
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return PosixError("create the family root " + root, ec.value());
  return Status::OK();
}

bool PosixEnv::StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

int PosixEnv::TerminalColumns() {
  struct winsize size;
  if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::unique_ptr<FileLock> PosixEnv::LockFile(std::string_view path, bool create, bool writable) {
  // With create, OpenOrCreate finds the host path (again after each replacement).
  std::string host;
  if (!create && (host = HostPath(path)).empty()) return nullptr;
  LockWait wait;
  for (;;) {
    const int mode = writable ? O_RDWR : O_RDONLY;
    FdGuard fd(create ? OpenOrCreate(path, mode, &host) : ::open(host.c_str(), mode | O_CLOEXEC));
    if (fd.get() < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd.reset(create ? OpenOrCreate(path, O_RDONLY, &host)
                      : ::open(host.c_str(), O_RDONLY | O_CLOEXEC));
    }
    if (fd.get() < 0) return nullptr;
    const LockWait::Outcome locked = wait.Lock(fd);
    if (locked == LockWait::kFailed) return nullptr;
    if (locked == LockWait::kAgain) continue;
    // A writer may have renamed a new file over the path while we waited: the lock on
    // the old file then guards nothing, so take the new one.
    struct stat held, now;
    if (::fstat(fd.get(), &held) != 0) return nullptr;
    if (::stat(host.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      return std::make_unique<PosixFileLock>(fd.release());
    }
    if (!create && ::stat(host.c_str(), &now) != 0) return nullptr;
  }
}

namespace {

class PosixLockedAppendFile : public LockedAppendFile {
 public:
  PosixLockedAppendFile(int fd, std::string_view path, const FileStamp& stamp)
      : fd_(fd), path_(path), stamp_(stamp) {}
  ~PosixLockedAppendFile() override { ::close(fd_); }  // closing drops the flock
  const FileStamp& stamp() const override { return stamp_; }
  Status Append(std::string_view data) override {
    if (int e = WriteAll(fd_, data)) return PosixError(Context("append to", path_), e);
    return Status::OK();
  }
  Status Truncate(int64_t length) override {
    while (::ftruncate(fd_, length) != 0) {
      if (errno != EINTR) return PosixError(Context("truncate", path_), errno);
    }
    return Status::OK();
  }

 private:
  int fd_;
  std::string path_;
  FileStamp stamp_;
};

}  // namespace

std::unique_ptr<LockedAppendFile> PosixEnv::OpenAppendLocked(std::string_view path,
                                                             Status* status) {
  // The exact name first, without creating: one open when the file exists as named; the
  // case-insensitive search and the creation only when it does not.
  std::string host = ExactHostPath(path);
  if (host.empty()) {
    *status = NoHostPath("append to", path);
    return nullptr;
  }
  LockWait wait;
  for (;;) {
    FdGuard fd(::open(host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT) {
      fd.reset(OpenOrCreate(path, O_WRONLY | O_APPEND, &host));
      if (fd.get() < 0 && host.empty()) {
        *status = NoHostPath("append to", path);
        return nullptr;
      }
    }
    if (fd.get() < 0) {
      *status = PosixError(Context("open", path), errno);
      return nullptr;
    }
    const LockWait::Outcome locked = wait.Lock(fd);
    if (locked == LockWait::kFailed) {
      *status = PosixError(Context("lock", path), errno);
      return nullptr;
    }
    if (locked == LockWait::kAgain) continue;
    // Replaced while we waited: the lock on the old file guards nothing.
    struct stat held, now;
    if (::fstat(fd.get(), &held) != 0) {
      *status = PosixError(Context("stat", path), errno);
      return nullptr;
    }
    const bool gone = ::stat(host.c_str(), &now) != 0;
    if ((gone && errno != ENOENT) ||
        (!gone && now.st_dev == held.st_dev && now.st_ino == held.st_ino)) {
      return std::make_unique<PosixLockedAppendFile>(fd.release(), path, StampOf(held));
    }
  }
}

Status PosixEnv::AppendLocked(std::string_view path, std::string_view data) {
  Status status;
  auto file = OpenAppendLocked(path, &status);
  if (!file) return status;
  return file->Append(data);
}

std::unique_ptr<FileLock> PosixEnv::TryLockFile(std::string_view path, bool* busy) {
  *busy = false;
  std::string host = HostPath(path);
  if (host.empty()) return nullptr;
  for (;;) {
    FdGuard fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return nullptr;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      *busy = errno == EWOULDBLOCK;
      return nullptr;
    }
    // Removed or replaced by its last holder before we had the lock: look again.
    struct stat held, now;
    if (::fstat(fd.get(), &held) != 0) return nullptr;
    if (::stat(host.c_str(), &now) != 0) return nullptr;
    if (now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      return std::make_unique<PosixFileLock>(fd.release());
    }
  }
}

LeaseResult PosixEnv::LeaseFile(FileLock& lock) {
  auto* held = dynamic_cast<PosixFileLock*>(&lock);
  if (held == nullptr) return LeaseResult::kUnavailable;
  if (!lease_signal_ready_) {
    MakeLeaseSignalHarmless();
    lease_signal_ready_ = true;
  }
  while (::fcntl(held->fd(), F_SETLEASE, F_WRLCK) != 0) {
    if (errno == EINTR) continue;
    // EAGAIN: another open file of it exists. EACCES or EPERM: another owner's file;
    // EINVAL: a file system without leases (or leases switched off).
    return errno == EAGAIN || errno == EBUSY ? LeaseResult::kBusy : LeaseResult::kUnavailable;
  }
  return LeaseResult::kTaken;
}

bool PosixEnv::LeaseBroken(FileLock& lock) {
  auto* held = dynamic_cast<PosixFileLock*>(&lock);
  // A writer's open asks the holder to give the lease up entirely: the lease then reads
  // as F_UNLCK although it is still held; a reader's asks only for a read lease.
  return held != nullptr && ::fcntl(held->fd(), F_GETLEASE) == F_UNLCK;
}

void PosixEnv::EndLease(FileLock& lock) {
  // Without a lease F_UNLCK fails harmlessly.
  if (auto* held = dynamic_cast<PosixFileLock*>(&lock)) ::fcntl(held->fd(), F_SETLEASE, F_UNLCK);
}

void PosixEnv::LetGoOfFile(FileLock& lock) {
  EndLease(lock);
  if (auto* held = dynamic_cast<PosixFileLock*>(&lock)) ::flock(held->fd(), LOCK_UN);
}

Status PosixEnv::ReadHeld(FileLock& lock, int64_t offset, std::string* out) {
  out->clear();
  auto* held = dynamic_cast<PosixFileLock*>(&lock);
  if (held == nullptr) return Status::Error("read held file", "not a file of this host");
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::pread(held->fd(), buf, sizeof buf, offset + static_cast<int64_t>(out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return PosixError("read held file", errno);
    }
    if (n == 0) return Status::OK();
    out->append(buf, static_cast<size_t>(n));
  }
}

Status PosixEnv::AppendHeld(FileLock& lock, std::string_view data) {
  auto* held = dynamic_cast<PosixFileLock*>(&lock);
  if (held == nullptr) return Status::Error("append to held file", "not a file of this host");
  struct stat st;
  if (::fstat(held->fd(), &st) != 0) return PosixError("append to held file", errno);
  int64_t offset = static_cast<int64_t>(st.st_size);
  while (!data.empty()) {
    ssize_t w = ::pwrite(held->fd(), data.data(), data.size(), offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return PosixError("append to held file", errno);
    }
    data.remove_prefix(static_cast<size_t>(w));
    offset += w;
  }
  return Status::OK();
}

float PosixEnv::Timer() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // A log line reads the clock up to five times within one second: the conversion to
  // local time is made once per second.
  if (ts.tv_sec != timer_memo_.unix_seconds) {
    struct tm tm;
    time_t secs = ts.tv_sec;
    ::localtime_r(&secs, &tm);
    timer_memo_.unix_seconds = ts.tv_sec;
    timer_memo_.since_midnight = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  }
  return static_cast<float>(timer_memo_.since_midnight + ts.tv_nsec / 1e9);
}

LocalTime PosixEnv::Now() {
  return ToLocalTime(static_cast<int64_t>(::time(nullptr)));
}

LocalTime PosixEnv::ToLocalTime(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm;
  ::localtime_r(&t, &tm);
  return FromTm(tm);
}

double PosixEnv::MonotonicSeconds() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void PosixEnv::Sleep(double seconds) {
  if (seconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::optional<std::string> PosixEnv::GetVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void PosixEnv::Randomize() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  random_state_ = (static_cast<uint64_t>(ts.tv_sec) << 30) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                  (static_cast<uint64_t>(::getpid()) << 16);
  if (random_state_ == 0) random_state_ = 0x2545F4914F6CDD1DULL;
}

float PosixEnv::Rnd() {
  // xorshift64*: plenty for spreading swap names and waits.
  random_state_ ^= random_state_ >> 12;
  random_state_ ^= random_state_ << 25;
  random_state_ ^= random_state_ >> 27;
  uint64_t x = random_state_ * 0x2545F4914F6CDD1DULL;
  return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
}

Env::HostEvent PosixEnv::WaitForEvent(double seconds) {
  switch (events_.Wait(seconds)) {
    case HostEvents::Event::kClose:
      return HostEvent::kClose;
    case HostEvents::Event::kFileChange:
      return HostEvent::kFileChange;
    case HostEvents::Event::kTimeout:
      break;
  }
  return HostEvent::kTimeout;
}

Status PosixEnv::WatchFile(std::string_view path) {
  // The file may not exist yet: its folder is found ignoring case, its name kept.
  std::string host = HostPath(path);
  if (host.empty()) return NoHostPath("watch", path);
  if (int e = events_.Watch(host)) return PosixError(Context("watch", path), e);
  return Status::OK();
}

}  // namespace olm
