// olm search's wait for the answer: looks at growing pauses, woken early only to stop.
#include "tools/answer_wait.h"

#include <algorithm>

#include "text/text.h"

namespace olm {

Answer AnswerWait::Look() {
  ++looks_;
  const std::string state = ctx_.env.code_page().Upper(Trim(ctx_.data.Query(answers_, completed_)));
  if (state == "YES") return Answer::kYes;
  if (state == "ERROR") return Answer::kError;
  return Answer::kTimeout;
}

Answer AnswerWait::Wait(double timeout) {
  Env& env = ctx_.env;
  const double deadline = env.MonotonicSeconds() + timeout;
  double pause = pauses_.first;
  for (;;) {
    // Whether the time is up is decided before the look: the look after the deadline
    // still counts.
    const bool last = env.MonotonicSeconds() >= deadline;
    if (const Answer a = Look(); a != Answer::kTimeout) return a;
    if (after_look_) after_look_();
    if (last) return Answer::kTimeout;
    const double left = deadline - env.MonotonicSeconds();
    // A pause never ends before the deadline it would cross; a wait at the deadline
    // itself takes no time and ends in the last look.
    if (env.WaitForEvent(std::clamp(left, 0.0, pause)) == Env::HostEvent::kClose) {
      return Answer::kStopped;
    }
    pause = std::min(pause * pauses_.growth, pauses_.longest);
  }
}

}  // namespace olm
