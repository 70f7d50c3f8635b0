// The registry's waits, on the host layer's clock, host events and window.
#include "registry/waits.h"

namespace olm {

bool CloseRequested(Env& env) {
  return env.window().CloseRequested();
}

bool SleepUntil(Env& env, double deadline) {
  // A watched file's change may end a host wait early; only the deadline or a close
  // ends this one.
  while (!CloseRequested(env)) {
    const double left = deadline - env.MonotonicSeconds();
    if (left <= 0) return true;
    if (env.WaitForEvent(left) == Env::HostEvent::kClose) return false;
  }
  return false;
}

bool RunEventsUntil(Env& env, double deadline) {
  const double left = deadline - env.MonotonicSeconds();
  if (left > 0) env.window().RunEventsFor(left);
  return !CloseRequested(env);
}

void WaitNotice::Say() {
  if (said_) return;
  said_ = true;
  // From here on a close signal is taken as a request, not left to end the process: a
  // user who reads this line and presses Ctrl-C gets the program's shutdown.
  CloseRequested(env_);
  env_.window().ShowWaiting(what_);
}

}  // namespace olm
