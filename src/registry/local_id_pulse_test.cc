/*
 * Checks the rule that reads a leading number from text, the signed text a number is logged as,
 * GetPulse's reading, defaulting and rounding of the STATUS "Pulse" entry, and when GetLocalID
 * answers from memory. Each parameterized case carries its own name, which the last argument of
 * each suite instantiation turns into the test's name.
 */
#include <gtest/gtest.h>

#include "support/registry_fixture.h"

namespace olm {
namespace {

struct NumberCase {
  const char* name;
  const char* text;
  double value;
};

class LeadingNumberRule : public testing::TestWithParam<NumberCase> {};

// The expected value is a double, so the cases also cover fractions and the largest double.
TEST_P(LeadingNumberRule, Reads) {
  EXPECT_DOUBLE_EQ(ReadLeadingNumber(GetParam().text), GetParam().value);
}

// Worked cases: "&H1F4" reads 1·256 + 15·16 + 4 = 500 and "&O764" reads 7·64 + 6·8 + 4 = 500;
// "&o78" stops at the 8, which is no octal digit, leaving 7; "&X12" has no known base, so no digit
// is read and it gives 0; "- 5" loses its blank before reading and gives -5; a carriage return is
// not ignored, so "1\r2" stops at 1; "1E400" overflows to infinity and is held at the largest
// double.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingNumberRule,
    testing::Values(NumberCase{"Plain", "250", 250}, NumberCase{"Point", "250.5", 250.5},
                    NumberCase{"PointFirst", ".5", 0.5}, NumberCase{"PointLast", "5.", 5},
                    NumberCase{"Negative", "-5", -5}, NumberCase{"Plus", "+7", 7},
                    NumberCase{"Exponent", "1E3", 1000},
                    NumberCase{"SmallExponent", "2.5e-1", 0.25},
                    NumberCase{"ExponentWithoutDigits", "1E", 1},
                    NumberCase{"ExponentSignWithoutDigits", "4E+x", 4},
                    NumberCase{"StopsAtALetter", "300 ms", 300},
                    NumberCase{"BlanksTabsLineFeedsIgnored", " 1 0\t0\n0 ", 1000},
                    NumberCase{"BlankAfterSign", "- 5", -5},
                    NumberCase{"CarriageReturnStops", "1\r2", 1},
                    NumberCase{"SecondPointStops", "1.2.3", 1.2}, NumberCase{"Word", "fast", 0},
                    NumberCase{"Empty", "", 0}, NumberCase{"SignAlone", "-", 0},
                    NumberCase{"PointAlone", ".", 0}, NumberCase{"Hex", "&H1F4", 500},
                    NumberCase{"HexLowerCase", "&hff", 255}, NumberCase{"HexStopsAtG", "&H1G", 1},
                    NumberCase{"Octal", "&O764", 500}, NumberCase{"OctalStopsAt8", "&o78", 7},
                    NumberCase{"AmpersandAlone", "&", 0}, NumberCase{"OtherPrefix", "&X12", 0},
                    NumberCase{"BeyondDouble", "1E400", 1.7976931348623157e308}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// %.15G gives the general form, so 1e20 becomes "1E+20"; a leading zero is dropped, so 0.5 becomes
// " .5".
TEST(SignedNumberText, GeneralFormWithBlankForSign) {
  EXPECT_EQ(SignedNumberText(1000), " 1000");
  EXPECT_EQ(SignedNumberText(250.5), " 250.5");
  EXPECT_EQ(SignedNumberText(-5), "-5");
  EXPECT_EQ(SignedNumberText(0.5), " .5");
  EXPECT_EQ(SignedNumberText(-0.25), "-.25");
  EXPECT_EQ(SignedNumberText(1e20), " 1E+20");
}

struct PulseCase {
  const char* name;
  const char* status;  // the STATUS databank's lines
  int32_t pulse;       // what GetPulse returns
  const char* stored;  // "Pulse" afterwards
  const char* logged;  // the log line
};

class Pulse : public RegistryTest, public testing::WithParamInterface<PulseCase> {};

// OtherQueries shows what is stored after the call: "1000" is written only where the entry read as
// 0, and any other stored text, units included, stays as it was.
TEST_P(Pulse, ReadsRoundsAndDefaults) {
  WriteStatus(GetParam().status);
  StartLog();
  EXPECT_EQ(registry_.GetPulse(), GetParam().pulse);
  EXPECT_EQ(OtherQueries("Pulse"), GetParam().stored);
  EXPECT_EQ(Log(), std::vector<std::string>{GetParam().logged});
}

// The rounding is half to even: 250.5 gives 250 while 251.5 gives 252. The log line shows the
// number as read, before rounding, so 1E20 is logged as " 1E+20" and returned as 2147483647, the
// largest int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pulse,
    testing::Values(
        PulseCase{"Missing", "Local ID=1\r\n", 1000, "1000", "Retrieved OLM Pulse as [ 1000]"},
        PulseCase{"Empty", "Pulse=\r\n", 1000, "1000", "Retrieved OLM Pulse as [ 1000]"},
        PulseCase{"Zero", "Pulse=0\r\n", 1000, "1000", "Retrieved OLM Pulse as [ 1000]"},
        PulseCase{"Word", "Pulse=fast\r\n", 1000, "1000", "Retrieved OLM Pulse as [ 1000]"},
        PulseCase{"Plain", "Pulse=250\r\n", 250, "250", "Retrieved OLM Pulse as [ 250]"},
        PulseCase{"HalfDown", "Pulse=250.5\r\n", 250, "250.5", "Retrieved OLM Pulse as [ 250.5]"},
        PulseCase{"HalfUp", "Pulse=251.5\r\n", 252, "251.5", "Retrieved OLM Pulse as [ 251.5]"},
        PulseCase{"Unit", "Pulse=300 ms\r\n", 300, "300 ms", "Retrieved OLM Pulse as [ 300]"},
        PulseCase{"Hex", "Pulse=&H1F4\r\n", 500, "&H1F4", "Retrieved OLM Pulse as [ 500]"},
        PulseCase{"Exponent", "Pulse=1E3\r\n", 1000, "1E3", "Retrieved OLM Pulse as [ 1000]"},
        // Out of the timer's range: clamped, and the stored value is left alone.
        // Odd pulses are returned as they stand and nothing is written; the timer
        // refuses what it cannot take.
        PulseCase{"Negative", "Pulse=-5\r\n", -5, "-5", "Retrieved OLM Pulse as [-5]"},
        PulseCase{"BelowOneRoundsToZero", "Pulse=.4\r\n", 0, ".4", "Retrieved OLM Pulse as [ .4]"},
        PulseCase{"BeyondWholeNumbers", "Pulse=1E20\r\n", 2147483647, "1E20",
                  "Retrieved OLM Pulse as [ 1E+20]"}),
    [](const testing::TestParamInfo<PulseCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, LocalIdFromMemoryWhenTheCacheIsOn) {
  WriteStatus("Local ID=10.0.0.7\r\n");
  registry_.set_local_id_cache_on(true);
  StartLog();
  EXPECT_EQ(registry_.GetLocalID(), "10.0.0.7");
  OtherSets("Local ID", "10.0.0.8");
  EXPECT_EQ(registry_.GetLocalID(), "10.0.0.7");  // no read, no log line
  EXPECT_EQ(Log(), std::vector<std::string>{"Retrieved local ID as [10.0.0.7]"});
}

// With the cache off, every call queries the databank and logs, so the second call sees the new ID
// and the log holds two lines.
TEST_F(RegistryTest, LocalIdReadEveryTimeWhenTheCacheIsOff) {
  WriteStatus("Local ID=10.0.0.7\r\n");
  StartLog();
  EXPECT_EQ(registry_.GetLocalID(), "10.0.0.7");
  OtherSets("Local ID", "10.0.0.8");
  EXPECT_EQ(registry_.GetLocalID(), "10.0.0.8");
  EXPECT_EQ(Log().size(), 2u);
}

// An empty ID is never taken as cached, so with the cache on the next call reads again and finds
// the ID set in the meantime.
TEST_F(RegistryTest, EmptyLocalIdIsNeverAnsweredFromMemory) {
  WriteStatus("Pulse=1000\r\n");
  registry_.set_local_id_cache_on(true);
  StartLog();
  EXPECT_EQ(registry_.GetLocalID(), "");
  OtherSets("Local ID", "10.0.0.9");
  EXPECT_EQ(registry_.GetLocalID(), "10.0.0.9");
  EXPECT_EQ(Log(), (std::vector<std::string>{"Retrieved local ID as []",
                                             "Retrieved local ID as [10.0.0.9]"}));
}

}  // namespace
}  // namespace olm
