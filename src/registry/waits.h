// The registry's waits: sleeping to a deadline, letting the window's events run until a
// deadline, and telling the user once what a wait waits for. Each reports a close
// request of the window, so a wait that may last forever never traps the user.
#pragma once

#include <string>

#include "platform/env.h"

namespace olm {

// True once the window has been asked to close (the user's close, SIGINT or SIGTERM).
bool CloseRequested(Env& env);

// Sleeps until the monotonic clock reaches deadline; false when the window was asked to
// close meanwhile.
bool SleepUntil(Env& env, double deadline);

// Lets the window's events run, sleeping between them, until the monotonic clock reaches
// deadline; false when the window was asked to close meanwhile.
bool RunEventsUntil(Env& env, double deadline);

// What a wait waits for, told the user once through the window (standard error without
// a display); nothing is said for a wait that ends at its first check.
class WaitNotice {
 public:
  WaitNotice(Env& env, std::string what) : env_(env), what_(std::move(what)) {}
  void Say();

 private:
  Env& env_;
  std::string what_;
  bool said_ = false;
};

}  // namespace olm
