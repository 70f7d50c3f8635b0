// Tests of the log line's time stamp: the fraction text, the four clock readings and the
// order in which the stamp's parts are read.
#include "files/log_time.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_family.h"

namespace olm {
namespace {

struct FractionCase {
  float value;
  const char* text;
};

TEST(FractionText, WritesGeneralSinglePrecisionText) {
  const FractionCase cases[] = {
      {0.5f, ".5"},
      {1.5f, "1.5"},
      {1.0f, "1"},
      {0.4296875f, ".4296875"},
      {0.33984375f, ".3398438"},  // rounded to seven significant digits
      {0.123456789f, ".1234568"},
      {0.05f, ".05"},
      {0.001f, ".001"},
      {0.00001f, ".00001"},  // fixed form fits in seven digits after the point
      {0.0000001f, ".0000001"},
      {0.00390625f, "3.90625E-03"},  // fixed form would need eight digits
      {0.0001234567f, "1.234567E-04"},
      {0.00000001f, "1E-08"},
      {0.0f, "0"},
      {-0.5f, "-.5"},
  };
  for (const FractionCase& c : cases) {
    EXPECT_EQ(FractionText(c.value), c.text) << "value " << c.value;
  }
}

struct ReadingCase {
  const char* name;
  double start;  // seconds since midnight at the first reading
  double tick;   // how far each reading moves the clock
  const char* fraction;
};

TEST(ReadLogFraction, TakesFourReadings) {
  const ReadingCase cases[] = {
      {"WholeSecond", 45012.0, 0, ""},
      {"Half", 45012.5, 0, ".5"},
      // The first reading is whole, the second is not: still a whole second.
      {"FirstReadingWhole", 45012.0, 0.125, ""},
      // The value comes from the third and fourth readings, not the first.
      {"LaterReadings", 45011.75, 0.125, ".125"},
      // Third and fourth straddle a second: one and a bit.
      {"Straddling", 45011.6875, 0.125, "1.0625"},
  };
  for (const ReadingCase& c : cases) {
    TestFamily family;
    FakeClockEnv env(family.Settings());
    env.SetTime(c.start);
    env.SetTickPerReading(c.tick);
    EXPECT_EQ(ReadLogFraction(env), c.fraction) << c.name;
  }
}

TEST(LogStamp, DateBlankTimeFraction) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  env.SetTime(12 * 3600 + 30 * 60 + 5.5);
  EXPECT_EQ(LogStamp(env), "07-14-2004 12:30:05.5");
  env.SetTime(12 * 3600 + 30 * 60 + 5);
  EXPECT_EQ(LogStamp(env), "07-14-2004 12:30:05");
}

TEST(LogStamp, TimeIsReadAfterTheFraction) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  // The readings run .75, .875, 6.0, 6.125: the fraction is .125 and the time, read
  // afterwards, already names the next second.
  env.SetTime(12 * 3600 + 30 * 60 + 5.75);
  env.SetTickPerReading(0.125);
  EXPECT_EQ(LogStamp(env), "07-14-2004 12:30:06.125");
}

}  // namespace
}  // namespace olm
