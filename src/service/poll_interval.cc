// The idle step of the polling interval.
#include "service/poll_interval.h"

#include <cmath>

namespace olm {

std::optional<int> IdleInterval(int interval, int pulse) {
  if (interval == 0 || pulse == 0) return std::nullopt;  // 1 / 0
  const double sum = 1.0 / interval + 1.0 / pulse;
  if (sum == 0) return std::nullopt;  // a pulse of minus the interval
  const double x = 1.0 / (sum / 2);
  if (!std::isfinite(x) || x < kMinTimerInterval - 0.5 || x >= kMaxTimerInterval + 0.5) {
    return std::nullopt;
  }
  // nearbyint rounds in the current mode, which is to nearest with ties to even.
  const int rounded = static_cast<int>(std::nearbyint(x));
  if (rounded < kMinTimerInterval || rounded > kMaxTimerInterval) return std::nullopt;
  return rounded;
}

}  // namespace olm
