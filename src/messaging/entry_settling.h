// When the last entry of an interface file may be taken. The format has no end marker,
// and the family's Windows programs write an entry in pieces (cmd's `echo header>>F &
// echo SET SOURCE = ...>>F & echo request>>F` makes three appends, a millisecond or so
// apart). An entry that is the last in the file and was still growing a moment ago, or
// that holds no message yet, is taken only once the file has been quiet for a few
// milliseconds (bounded); an entry written in one piece is taken at once. A small rule
// of its own, kept apart from how the take removes the entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace olm {

class EntrySettling {
 public:
  // How long the file must stay unchanged; how long an entry is waited for at most; how
  // recent a look must be for growth since it to count as "still growing".
  static constexpr double kQuietSeconds = 0.010;
  static constexpr double kMostSeconds = 0.250;
  static constexpr double kRecentSeconds = 1.0;
  // The shortest wait asked for.
  static constexpr double kMinWaitSeconds = 0.001;

  explicit EntrySettling(Env& env) : env_(env) {}

  // Told of each look at the file at path before its top entry is taken: the file's
  // length, whether the top entry is the last one, and whether it still lacks a message
  // (no text, or a source header alone). Gives how long to wait before looking again;
  // 0: the top entry may be taken now.
  double Look(std::string_view path, int64_t length, bool top_is_last, bool lacks_message);

  // Told after a take of the file: length bytes stay in it, the start of the next look.
  void Moved(std::string_view path, int64_t length);

  // Whether an entry's text lacks a message: blank, or a source header line alone.
  static bool LacksMessage(std::string_view text);

 private:
  Env& env_;
  // The last look, at one file (a taker reads one queue at a time; a look at another
  // file starts afresh).
  std::string path_;
  int64_t length_ = -1;
  double length_since_ = 0;  // when this length was first seen
  bool top_was_last_ = false;
  double waiting_since_ = -1;  // when the wait for the current entry began; -1: none
};

}  // namespace olm
