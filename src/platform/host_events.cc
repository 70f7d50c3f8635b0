// Close signals through a signalfd and file changes through inotify, waited for in one
// poll so that no wait spins.
#include "platform/host_events.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace olm {

HostEvents::~HostEvents() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (signal_fd_ >= 0) ::close(signal_fd_);
  if (listening_) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

// Repeat calls return at once, so old_mask_ keeps the mask from before the first call, which the
// destructor puts back.
void HostEvents::Listen() {
  if (listening_) return;
  listening_ = true;
  sigset_t mask;
  ::sigemptyset(&mask);
  ::sigaddset(&mask, SIGINT);
  ::sigaddset(&mask, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &mask, &old_mask_);
  // Non-blocking so that DrainSignals reads until the queue is empty and then stops; a failed call
  // leaves -1, which each user here checks.
  signal_fd_ = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
}

int HostEvents::Watch(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return EINVAL;
  // Made on the first Watch only, and non-blocking so that DrainFileEvents ends on an empty queue.
  if (inotify_fd_ < 0) inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) return errno;
  // For /data/bank.dat the folder /data is watched and bank.dat is kept as the name; /bank.dat
  // gives the folder /.
  const std::string folder = slash == 0 ? "/" : host_path.substr(0, slash);
  int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(),
                               IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE);
  if (wd < 0) return errno;
  watched_.push_back({wd, host_path.substr(slash + 1)});
  return 0;
}

bool HostEvents::DrainFileEvents() {
  bool hit = false;
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = ::read(inotify_fd_, buf, sizeof buf);
    // The end of the queue (EAGAIN on the non-blocking descriptor) returns; an interrupted read is
    // repeated.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return hit;
    }
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(p);
      const std::string_view name = ev->len > 0 ? std::string_view(ev->name) : std::string_view();
      for (const Watched& w : watched_) {
        if (w.wd == ev->wd && w.name == name) hit = true;
      }
      p += sizeof(struct inotify_event) + ev->len;
    }
  }
}

void HostEvents::DrainSignals() {
  struct signalfd_siginfo info;
  // Every queued SIGINT or SIGTERM is read away; any one of them sets the flag, which nothing
  // clears.
  while (signal_fd_ >= 0 && ::read(signal_fd_, &info, sizeof info) == sizeof info) {
    close_requested_ = true;
  }
}

bool HostEvents::CloseRequested() {
  Listen();
  if (!close_requested_) DrainSignals();
  return close_requested_;
}

HostEvents::Event HostEvents::Wait(double seconds) {
  Listen();
  if (close_requested_) return Event::kClose;
  struct pollfd fds[2];
  int count = 0;
  if (signal_fd_ >= 0) fds[count++] = {signal_fd_, POLLIN, 0};
  if (inotify_fd_ >= 0) fds[count++] = {inotify_fd_, POLLIN, 0};
  struct timespec timeout {};
  if (std::isfinite(seconds)) {
    // To the microsecond, rounded up, so a wait never ends just before its deadline and
    // is then repeated; short waits (a fraction of a millisecond) stay short.
    const double us = std::min(std::ceil(std::max(seconds, 0.0) * 1e6), 1e15);
    const auto whole = static_cast<long long>(us);
    timeout.tv_sec = static_cast<time_t>(whole / 1000000);
    timeout.tv_nsec = static_cast<long>(whole % 1000000) * 1000;
  }
  int ready = ::ppoll(fds, static_cast<nfds_t>(count), std::isfinite(seconds) ? &timeout : nullptr,
                      nullptr);
  if (ready <= 0) return Event::kTimeout;  // EINTR counts as an early timeout
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    // The signal descriptor comes first in fds, so a close seen in the same poll keeps a file
    // change from being reported.
    if (fds[i].fd == signal_fd_) {
      DrainSignals();
    } else if (DrainFileEvents()) {
      if (!close_requested_) return Event::kFileChange;
    }
  }
  // Inotify events that name no watched file end here as a timeout.
  return close_requested_ ? Event::kClose : Event::kTimeout;
}

}  // namespace olm
