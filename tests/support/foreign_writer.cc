// The cmd-style writer child process.
#include "support/foreign_writer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace olm {

namespace {

// Does nothing for zero or negative pauses; 1500000 us becomes 1 s and 500000000 ns.
void PauseMicros(int us) {
  if (us <= 0) return;
  struct timespec ts {
    us / 1000000, static_cast<long>(us % 1000000) * 1000
  };
  // When a signal interrupts the sleep, nanosleep stores the time still left in ts, so the loop
  // sleeps only the remainder.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

// Keeps writing after a short write until all n bytes are out; any failed write gives false at
// once, with no retry.
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool CmdStyleAppend(const std::string& host_path, const std::string& line, int pause_us) {
  // Without O_APPEND the offset found by lseek stays fixed, so the write lands there even if the
  // file grew during the pause.
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::lseek(fd, 0, SEEK_END) >= 0;
  PauseMicros(pause_us);
  // The text and the CR LF go out as two separate writes, with a moment between them for other
  // writers.
  ok = ok && WriteAll(fd, line.data(), line.size()) && WriteAll(fd, "\r\n", 2);
  // The file is closed even when a step failed.
  return ::close(fd) == 0 && ok;
}

pid_t StartForeignWriter(const ForeignWrites& writes) {
  pid_t pid = ::fork();
  // The parent gets the child's pid (or -1 when fork failed) and returns; only the child goes on
  // to write.
  if (pid != 0) return pid;
  int failed = 0;
  // At least 1, so the modulo below never divides by zero.
  const int group = std::max(1, writes.lines_per_group);
  for (size_t i = 0; i < writes.lines.size(); ++i) {
    if (!CmdStyleAppend(writes.host_path, writes.lines[i], writes.pause_us)) ++failed;
    PauseMicros(writes.gap_us);
    if ((i + 1) % static_cast<size_t>(group) == 0) PauseMicros(writes.group_gap_us);
  }
  ::_exit(std::min(failed, 255));
}

int WaitForeignWriter(pid_t pid) {
  int status = 0;
  // Retries until waitpid succeeds, for example after an interrupting signal.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace olm
