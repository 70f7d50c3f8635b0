// What a program that nobody watches line by line (the service without a window, the post
// office) says on standard error, for the journal of a service: the text of a write that
// did not land, and a filter that holds back a line said a moment ago, so a problem that
// every pass meets fills neither the journal nor the screen.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "context/context.h"

namespace olm {

// "cannot write HOST-PATH: REASON" for a write of the store that did not land; the
// databank as named when it names no host file.
inline std::string WriteFailureText(Context& ctx, std::string_view databank, const Status& why) {
  std::string shown = ctx.env.HostPath(ctx.data.ResolveDatabankPath(databank));
  if (shown.empty()) shown = databank;
  std::string reason = why.error_number() != 0 ? std::strerror(why.error_number()) : why.ToString();
  if (reason.starts_with(": ")) reason.erase(0, 2);  // a failure told without a context
  return "cannot write " + shown + ": " + reason;
}

class JournalNotes {
 public:
  // A line said again sooner than this is held back.
  static constexpr double kRepeatSeconds = 60;

  // A handful of different lines are remembered; past that the oldest are forgotten.
  static constexpr size_t kRemembered = 32;

  JournalNotes(Env& env, std::function<void(std::string_view)> say)
      : env_(env), say_(std::move(say)) {}

  // Says the line unless it was said less than kRepeatSeconds ago.
  void Note(const std::string& line) {
    if (!say_) return;
    const double now = env_.MonotonicSeconds();
    auto said =
        std::find_if(said_.begin(), said_.end(), [&](const auto& s) { return s.first == line; });
    if (said != said_.end()) {
      if (now - said->second < kRepeatSeconds) return;
      said_.erase(said);
    }
    if (said_.size() >= kRemembered) said_.pop_front();
    said_.emplace_back(line, now);
    say_(line);
  }

 private:
  Env& env_;
  std::function<void(std::string_view)> say_;
  std::deque<std::pair<std::string, double>> said_;  // oldest first
};

}  // namespace olm
