// Xvfb, programs and screenshots for the desktop tests. Every wait polls a descriptor (a
// pipe or a process's pidfd) with a time limit, so a test that goes wrong fails instead of
// hanging.
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "support/spawn.h"

extern char** environ;

namespace olm {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& s : texts) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts argv with its standard output on a pipe (read end in *out_fd), and its standard
// input on a pipe when in_fd is given (write end in *in_fd), else from /dev/null;
// standard error goes to /dev/null when quiet, to the output pipe when merged. -1 when
// it cannot be started.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, int* out_fd,
            int* in_fd = nullptr, bool quiet = false, bool merge_errors = false) {
  int out[2], in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  if (in_fd != nullptr && ::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (merge_errors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // Programs started by a test get the default signal mask, whatever the test runner's.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  auto args = Pointers(argv);
  auto vars = Pointers(env);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  if (in[0] >= 0) ::close(in[0]);
  if (rc != 0) {
    ::close(out[0]);
    if (in[1] >= 0) ::close(in[1]);
    return -1;
  }
  *out_fd = out[0];
  if (in_fd != nullptr) *in_fd = in[1];
  return pid;
}

// Waits up to `seconds` for the process to end; its status, or -1 when it did not.
int WaitForExit(pid_t pid, int seconds) {
  // pidfd_open through syscall: glibc 2.36 declares it without C linkage for C++.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    struct pollfd fd = {pidfd, POLLIN, 0};
    ::poll(&fd, 1, seconds * 1000);
    ::close(pidfd);
  }
  int wstatus = 0;
  if (::waitpid(pid, &wstatus, pidfd >= 0 ? WNOHANG : 0) != pid) return -1;
  return ExitStatus(wstatus);
}

// Reads one line from fd into *line, keeping what follows in *buffer.
bool ReadLineFrom(int fd, std::string* buffer, std::string* line, int seconds) {
  for (;;) {
    size_t end = buffer->find('\n');
    if (end != std::string::npos) {
      line->assign(*buffer, 0, end);
      buffer->erase(0, end + 1);
      return true;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0) return false;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

bool ProgramsOnPath(const std::vector<std::string>& names, std::string* missing) {
  const char* path = std::getenv("PATH");
  missing->clear();
  for (const std::string& name : names) {
    bool found = false;
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; !found && std::getline(folders, folder, ':');) {
      found = !folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0;
    }
    if (!found) *missing += (missing->empty() ? "" : ", ") + name;
  }
  return missing->empty();
}

XServer::XServer() {
  int out_fd = -1;
  pid_ = Spawn(
      {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
      EnvironmentWith({}), &out_fd, nullptr, /*quiet=*/true);
  if (pid_ < 0) return;
  std::string buffer, number;
  if (ReadLineFrom(out_fd, &buffer, &number, 20) && !number.empty()) display_ = ":" + number;
  ::close(out_fd);
}

XServer::~XServer() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  if (WaitForExit(pid_, 10) < 0) {
    ::kill(pid_, SIGKILL);
    WaitForExit(pid_, 10);
  }
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& s : settings) {
      replaced |= entry.starts_with(s.substr(0, s.find('=') + 1));
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      int seconds) {
  RunningProgram program(argv, env);
  ProgramRun run;
  if (!program.started()) return run;
  run.out = program.ReadAll(seconds);
  run.status = program.Wait(seconds);
  return run;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv,
                               const std::vector<std::string>& env, bool merge_errors) {
  pid_ = Spawn(argv, env, &out_fd_, &in_fd_, false, merge_errors);
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    WaitForExit(pid_, 10);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (in_fd_ >= 0) ::close(in_fd_);
}

bool RunningProgram::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  return in_fd_ >= 0 &&
         ::write(in_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool RunningProgram::ReadLine(std::string* line, int seconds) {
  return out_fd_ >= 0 && ReadLineFrom(out_fd_, &buffer_, line, seconds);
}

std::string RunningProgram::ReadAll(int seconds) {
  std::string line;
  std::string all;
  while (ReadLine(&line, seconds)) all += line + "\n";
  all += buffer_;  // a last line without a line end
  buffer_.clear();
  return all;
}

int RunningProgram::Wait(int seconds) {
  if (pid_ <= 0) return -1;
  if (status_ < 0) status_ = WaitForExit(pid_, seconds);
  if (status_ < 0) {
    ::kill(pid_, SIGKILL);
    WaitForExit(pid_, 10);
    status_ = 128 + SIGKILL;
  }
  return status_;
}

void RunningProgram::Signal(int signal) {
  if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

int GreyImage::CountDarker(int threshold) const {
  int count = 0;
  for (unsigned char p : pixels) count += p < threshold;
  return count;
}

int GreyImage::RightmostDarker(int threshold) const {
  for (int x = width - 1; x >= 0; --x) {
    for (int y = 0; y < height; ++y) {
      if (at(x, y) < threshold) return x;
    }
  }
  return -1;
}

bool ScreenshotWindow(const std::string& display, const std::string& window_id,
                      const std::string& png_path, int x, int y, int w, int h, GreyImage* region) {
  std::filesystem::create_directories(std::filesystem::path(png_path).parent_path());
  const auto env = EnvironmentWith({"DISPLAY=" + display});
  if (RunProgram({"import", "-window", window_id, png_path}, env).status != 0) return false;
  const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                           "+" + std::to_string(y);
  // Plain PGM (P2): numbers in text, simple to read back.
  ProgramRun pgm = RunProgram({"convert", png_path, "-crop", crop, "+repage", "-colorspace", "Gray",
                               "-depth", "8", "-compress", "none", "pgm:-"},
                              env);
  if (pgm.status != 0) return false;
  std::istringstream in(pgm.out);
  std::string magic;
  int max_value = 0;
  in >> magic >> region->width >> region->height >> max_value;
  if (magic != "P2" || region->width != w || region->height != h || max_value != 255) {
    return false;
  }
  region->pixels.resize(static_cast<size_t>(w) * h);
  for (unsigned char& p : region->pixels) {
    int value;
    if (!(in >> value)) return false;
    p = static_cast<unsigned char>(value);
  }
  return true;
}

}  // namespace olm
