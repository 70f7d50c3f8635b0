// The time stamp that starts every log line of the family: the date, one blank, the time
// and the fraction of the current second ("07-14-2004 13:45:12.4296875").
#pragma once

#include <string>

namespace olm {

class Env;

// The general single-precision text of a fraction: at most seven significant digits, "."
// as the point whatever the locale, no zero before the point (.5, 1.5, .4296875). Below
// one tenth, a value whose fixed form needs more than seven digits after the point is
// written in exponent form (3.90625E-03).
std::string FractionText(float value);

// The fraction of the current second from four readings of the seconds-since-midnight
// clock: empty when the clock stands on a whole second.
std::string ReadLogFraction(Env& env);

// Date, blank, time and fraction, in the order the log writers read them: the fraction
// first, then the date and time (so the time may name a later second).
std::string LogStamp(Env& env);

}  // namespace olm
