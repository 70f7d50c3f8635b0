// The registry's waits, on the host layer's clock and window.
#include "registry/waits.h"

#include <algorithm>

namespace olm {

namespace {
// How long one sleep between window events lasts at most: short enough that a tick of
// the window's timer or a close is seen promptly.
constexpr double kEventSlice = 0.05;
}  // namespace

bool CloseRequested(Env& /*env*/) {
  return false;
}

bool SleepUntil(Env& env, double deadline) {
  const double now = env.MonotonicSeconds();
  if (deadline > now) env.Sleep(deadline - now);
  return !CloseRequested(env);
}

bool RunEventsUntil(Env& env, double deadline) {
  while (true) {
    env.window().DoEvents();
    if (CloseRequested(env)) return false;
    const double now = env.MonotonicSeconds();
    if (now >= deadline) return true;
    env.Sleep(std::min(kEventSlice, deadline - now));
  }
}

void WaitNotice::Say() {
  if (said_) return;
  said_ = true;
  (void)env_;
}

}  // namespace olm
