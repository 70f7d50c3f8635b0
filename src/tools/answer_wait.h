// How olm search waits for a service's answer: it looks at the request's "searching
// completed" key at short pauses that grow, until the key reads "Yes" or "ERROR", the
// time is up or the user stops olm.
//
// Looking, not a watch: a look at a databank that did not change costs one stat (the read
// cache), while an inotify descriptor costs about 10 ms when it is closed, which every
// process does at its exit (the kernel waits for a grace period), longer than most
// answers take to come.
#pragma once

#include <functional>
#include <string>

#include "context/context.h"

namespace olm {

// How a wait for the answer ended.
enum class Answer { kYes, kError, kTimeout, kStopped };

// The pauses between looks, in seconds: the first, how much each next one grows, and the
// longest. An answer is seen at most a pause after it lands, and the pause is about a
// fifth of the time waited so far, so a quick answer is seen quickly and a slow one costs
// few looks.
struct LookPauses {
  double first = 0.0001;
  double growth = 1.2;
  double longest = 0.01;
};

class AnswerWait {
 public:
  AnswerWait(Context& ctx, std::string answers, std::string completed, LookPauses pauses = {})
      : ctx_(ctx),
        answers_(std::move(answers)),
        completed_(std::move(completed)),
        pauses_(pauses) {}

  // Runs right after each look that found no answer, before the wait decides whether
  // the time is up and pauses: where a test lets the answer land (and the clock move)
  // between a look and the wait.
  void set_after_look(std::function<void()> hook) { after_look_ = std::move(hook); }

  // Waits up to timeout seconds. The answer is looked at once more after the time is up
  // (the last look starts after the deadline), so an answer that lands while the wait
  // decides to end is never missed.
  Answer Wait(double timeout);

  // How many times the key was read.
  int looks() const { return looks_; }

 private:
  // kYes or kError when the key says so, kTimeout otherwise.
  Answer Look();

  Context& ctx_;
  const std::string answers_;
  const std::string completed_;
  const LookPauses pauses_;
  std::function<void()> after_look_;
  int looks_ = 0;
};

}  // namespace olm
