// The quiet-file rule for the last entry of an interface file.
#include "messaging/entry_settling.h"

#include <algorithm>

#include "family/family_names.h"
#include "messaging/entry_format.h"

namespace olm {

bool EntrySettling::LacksMessage(std::string_view text) {
  const std::string trimmed = TrimEntryText(text);
  if (trimmed.empty()) return true;
  // One line that is a source header: the message line is still to come.
  return HasSourceHeader(trimmed) && trimmed.find('\r') == std::string::npos &&
         trimmed.find('\n') == std::string::npos;
}

void EntrySettling::Moved(std::string_view path, int64_t length) {
  path_.assign(path);
  length_ = length;
  length_since_ = env_.MonotonicSeconds();
  top_was_last_ = length > 0;
  waiting_since_ = -1;
}

double EntrySettling::Look(std::string_view path, int64_t length, bool top_is_last,
                           bool lacks_message) {
  const double now = env_.MonotonicSeconds();
  if (path != path_) {
    path_.assign(path);
    length_ = -1;
    top_was_last_ = false;
    waiting_since_ = -1;
  }
  // Grown since the last look, which found this same unfinished entry at the bottom.
  const bool grew =
      top_was_last_ && length_ > 0 && length > length_ && now - length_since_ <= kRecentSeconds;
  if (length != length_) {
    length_ = length;
    length_since_ = now;
  }
  top_was_last_ = top_is_last;
  if (!top_is_last) {
    waiting_since_ = -1;
    return 0;
  }
  if (!grew && !lacks_message && waiting_since_ < 0) return 0;
  if (waiting_since_ < 0) waiting_since_ = now;
  // A microsecond's slack: clocks read in floating point never quite meet a bound.
  constexpr double kSlack = 1e-6;
  const double quiet_left = kQuietSeconds - (now - length_since_);
  const double most_left = kMostSeconds - (now - waiting_since_);
  if (quiet_left <= kSlack || most_left <= kSlack) {
    waiting_since_ = -1;
    return 0;
  }
  return std::max(std::min(quiet_left, most_left), kMinWaitSeconds);
}

}  // namespace olm
