// The time stamp of a log line, read from the host clock in the family's order.
#include "files/log_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/env.h"

namespace olm {

std::string FractionText(float value) {
  if (value == 0.0f) return "0";
  char buf[48];
  if (!std::isfinite(value)) {
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
    return buf;
  }
  // Seven significant digits as "d.dddddde+XX": the digits and the decimal exponent.
  std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(value));
  std::string_view s = buf;
  std::string text;
  if (s[0] == '-') {
    text = "-";
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  int exponent = std::atoi(s.data() + e + 1);
  std::string digits(1, s[0]);
  digits.append(s.substr(2, e - 2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());
  const int after_point = std::max(0, count - 1 - exponent);

  // Exponent form for large values (as the general format has it) and for small ones
  // whose fixed form would need more than seven digits after the point.
  if (exponent >= 7 || (exponent < -1 && after_point > 7)) {
    text += digits[0];
    if (count > 1) text += "." + digits.substr(1);
    std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + buf;
  }
  if (exponent >= 0) {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    std::string int_part = digits.substr(0, std::min(digits.size(), whole));
    int_part.append(whole - int_part.size(), '0');
    text += int_part;
    if (digits.size() > whole) text += "." + digits.substr(whole);
  } else {
    // No zero in front of the point.
    text += ".";
    text.append(static_cast<size_t>(-exponent - 1), '0');
    text += digits;
  }
  return text;
}

std::string ReadLogFraction(Env& env) {
  float first = env.Timer();
  float whole = std::floor(env.Timer());
  if (whole == first) return {};
  float third = env.Timer();
  float fourth = env.Timer();
  return FractionText(std::fabs(fourth - std::floor(third)));
}

std::string LogStamp(Env& env) {
  std::string fraction = ReadLogFraction(env);
  LocalTime now = env.Now();
  return DateText(now) + " " + TimeText(now) + fraction;
}

}  // namespace olm
