// The time stamp of a log line, read from the host clock in the family's order.
#include "platform/log_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/env.h"

namespace olm {

std::string FractionText(float value) {
  if (value == 0.0f) return "0";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
  std::string text = buf;
  size_t e = text.find('e');
  // Small values that %.7g writes with more than seven decimals switch to exponent form:
  // 0.0001234567 becomes 1.234567e-04.
  if (e == std::string::npos && std::fabs(value) < 0.1f) {
    size_t point = text.find('.');
    if (point != std::string::npos && text.size() - point - 1 > 7) {
      std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(value));
      text = buf;
      e = text.find('e');
    }
  }
  // Trailing zeros leave the mantissa and the exponent gets at least two digits: 1.234567e-04
  // gives 1.234567E-04, and 1e-05 gives 1E-05.
  if (e != std::string::npos) {
    // Mantissa without trailing zeros, exponent as E-03.
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    int exponent = std::atoi(text.c_str() + e + 1);
    std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + buf;
  }
  // The zero before the point is dropped: 0.5 gives .5 and -0.5 gives -.5.
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  else if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
  return text;
}

std::string ReadLogFraction(Env& env) {
  float first = env.Timer();
  float whole = std::floor(env.Timer());
  // Empty when the first reading is a whole number equal to the second reading's whole seconds,
  // for example 5.0 then 5.3.
  if (whole == first) return {};
  float third = env.Timer();
  float fourth = env.Timer();
  // The fraction is the fourth reading less the third's whole seconds, taken as a magnitude:
  // 3600.25 then 3600.75 give 0.75.
  return FractionText(std::fabs(fourth - std::floor(third)));
}

std::string LogStamp(Env& env) {
  std::string fraction = ReadLogFraction(env);
  LocalTime now = env.Now();
  return DateText(now) + " " + TimeText(now) + fraction;
}

}  // namespace olm
