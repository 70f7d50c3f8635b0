// The polling timer's interval law: straight to 1 ms after a handled message, and after
// each pass that found nothing a step toward the family's pulse.
#pragma once

#include <optional>

namespace olm {

// The intervals the timer accepts, in milliseconds: 0 would stop it, and 65535 is the
// classic timer's upper end. A value outside is refused and the interval stays.
inline constexpr int kMinTimerInterval = 1;
inline constexpr int kMaxTimerInterval = 65535;

// The interval after an idle pass: the harmonic mean of the current interval and the
// pulse, rounded half to even; nothing when it cannot be computed or the timer would
// refuse it.
std::optional<int> IdleInterval(int interval, int pulse);

}  // namespace olm
