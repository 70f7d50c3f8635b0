// Watching a file for opens, to see a waiter of ours come for its lock: a waiter opens
// the file, finds the lock held, closes it and opens it again after a pause, so repeated
// opens show that someone waits.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace olm {

// Counts the opens of one file (the inode, whatever its name becomes) from the moment it
// is made. WaitForOpens bounds its wait only to keep a broken lock from hanging a test.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& host)
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)),
        watch_(fd_ < 0 ? -1 : ::inotify_add_watch(fd_, host.c_str(), IN_OPEN)) {}
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return watch_ >= 0; }
  bool WaitForOpens(int wanted, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (opens_ < wanted && std::chrono::steady_clock::now() < deadline) {
      alignas(struct inotify_event) char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buf + at);
        if (event->mask & IN_OPEN) ++opens_;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return opens_ >= wanted;
  }

 private:
  int fd_;
  int watch_;
  int opens_ = 0;
};

}  // namespace olm
