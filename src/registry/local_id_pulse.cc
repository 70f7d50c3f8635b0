// The two settings of the whole computer in the STATUS databank: the local ID (this
// computer's ID, answered from memory once known when the cache is on) and the pulse
// (the idle polling period), with the family's leading-number rule that reads it.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "registry/registry.h"
#include "text/numbers.h"

namespace olm {

namespace {

constexpr std::string_view kPulseDefault = "1000";

bool Ignored(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

}  // namespace

double ReadLeadingNumber(std::string_view text) {
  // The text without the characters the rule ignores, so "1 000" reads as 1000.
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (!Ignored(c)) s.push_back(c);
  }
  if (s.size() >= 2 && s[0] == '&') {
    int base = 0;
    if (s[1] == 'H' || s[1] == 'h') base = 16;
    if (s[1] == 'O' || s[1] == 'o') base = 8;
    double value = 0;
    for (size_t i = 2; base != 0 && i < s.size(); ++i) {
      const int digit = DigitValue(s[i], base);
      if (digit < 0) break;
      value = value * base + digit;
    }
    return std::isfinite(value) ? value : std::numeric_limits<double>::max();
  }
  const size_t length = LeadingDecimalLength(s);
  if (length == 0) return 0;
  s.resize(length);
  // strtod reads the same syntax; its locale's point is "." in the C locale that every
  // program here keeps.
  double value = std::strtod(s.c_str(), nullptr);
  if (std::isinf(value)) {
    value = std::copysign(std::numeric_limits<double>::max(), value);
  }
  return value;
}

std::string SignedNumberText(double number) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", number);
  std::string text = buf;
  // No zero in front of the point: .5 and -.5.
  if (text.starts_with("0.")) text.erase(0, 1);
  if (text.starts_with("-0.")) text.erase(1, 1);
  if (text == "-0") text = "0";
  if (!text.starts_with('-')) text.insert(0, " ");
  return text;
}

std::string Registry::GetLocalID() {
  if (local_id_cache_on_ && !cached_local_id_.empty()) return cached_local_id_;
  cached_local_id_ = QueryStatus("Local ID");
  if (status_log_on_) Log("Retrieved local ID as [" + cached_local_id_ + "]");
  return cached_local_id_;
}

int32_t Registry::GetPulse() {
  double pulse = ReadLeadingNumber(QueryStatus("Pulse"));
  if (pulse == 0) {
    SetStatus("Pulse", kPulseDefault);
    pulse = 1000;
  }
  if (status_log_on_) Log("Retrieved OLM Pulse as [" + SignedNumberText(pulse) + "]");
  // Halves go to the even neighbour. The number is returned as it stands, however odd
  // (-5, 0 from .4): the timer refuses an interval it cannot take and keeps its own. Only
  // a pulse beyond the whole numbers' range is held at its end, which no timer takes
  // either.
  const double rounded = std::nearbyint(pulse);
  if (rounded < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

}  // namespace olm
