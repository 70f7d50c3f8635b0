// The window timer's schedule, and the headless window's waits on the Env's monotonic
// clock and host events.
#include "platform/window.h"

#include <limits>

#include "platform/env.h"

namespace olm {

void TickSchedule::SetInterval(int milliseconds, double now) {
  // The first interval starts the timer; later ones count from the previous tick.
  if (!started_ && milliseconds > 0) {
    started_ = true;
    last_tick_ = now;
  }
  interval_ = milliseconds;
}

bool TickSchedule::TakeTick(double now, double* wait) {
  if (interval_ <= 0) {
    *wait = std::numeric_limits<double>::infinity();
    return false;
  }
  if (!started_) {
    started_ = true;
    last_tick_ = now;
  }
  const double due = last_tick_ + interval_ / 1000.0;
  if (now >= due) {
    last_tick_ = now;
    ++ticks_;
    return true;
  }
  *wait = due - now;
  return false;
}

void HeadlessWindow::SetTimerInterval(int milliseconds) {
  timer_.SetInterval(milliseconds, env_.MonotonicSeconds());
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
    double wait;
    if (timer_.TakeTick(env_.MonotonicSeconds(), &wait)) return Wake::kTick;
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
  // Without the watch the timer still finds every request; it is only later.
  env_.WatchFile(family_path).IgnoreError();
}

}  // namespace olm
