// The headless window's timer and waits, on the Env's monotonic clock and host events.
#include "platform/window.h"

#include <limits>

#include "platform/env.h"

namespace olm {

void HeadlessWindow::SetTimerInterval(int milliseconds) {
  // The first interval starts the timer; later ones count from the previous tick.
  if (!timer_started_ && milliseconds > 0) {
    timer_started_ = true;
    last_tick_ = env_.MonotonicSeconds();
  }
  interval_ = milliseconds;
}

void HeadlessWindow::DoEvents() {
  env_.WaitForEvent(0);  // notes a close signal that came meanwhile
}

bool HeadlessWindow::CloseRequested() const {
  return env_.CloseRequested();
}

Window::Wake HeadlessWindow::WaitForTick() {
  for (;;) {
    if (env_.CloseRequested()) return Wake::kClosed;
    double wait = std::numeric_limits<double>::infinity();
    if (interval_ > 0) {
      const double now = env_.MonotonicSeconds();
      if (!timer_started_) {
        timer_started_ = true;
        last_tick_ = now;
      }
      const double due = last_tick_ + interval_ / 1000.0;
      if (now >= due) {
        last_tick_ = now;
        ++ticks_;
        return Wake::kTick;
      }
      wait = due - now;
    }
    switch (env_.WaitForEvent(wait)) {
      case Env::HostEvent::kClose:
        return Wake::kClosed;
      case Env::HostEvent::kFileChange:
        return Wake::kEvent;
      case Env::HostEvent::kTimeout:
        break;
    }
  }
}

void HeadlessWindow::RunEventsFor(double seconds) {
  const double deadline = env_.MonotonicSeconds() + seconds;
  for (;;) {
    if (env_.CloseRequested()) return;
    const double left = deadline - env_.MonotonicSeconds();
    if (left <= 0) return;
    env_.WaitForEvent(left);
  }
}

void HeadlessWindow::WatchFile(std::string_view family_path) {
  env_.WatchFile(family_path);
}

}  // namespace olm
