// The post office's split of "Data: " reports: every report the service sends, with keys
// and values that hold ", " themselves, comes back as the key and value it was made of.
#include "postoffice/postoffice.h"

#include <gtest/gtest.h>

namespace olm {
namespace {

using Verb = DataReport::Verb;

// One row of the table: name becomes the test's suffix through the naming lambda below, so it must
// be unique and a valid identifier; text goes to ParseDataReport whole, and key and value are what
// the split must give, both empty where the verb carries none.
struct ReportCase {
  const char* name;
  std::string text;
  Verb verb;
  std::string key, value;
};

class DataReportTest : public testing::TestWithParam<ReportCase> {};

// All three fields are checked, so a split that finds the verb but cuts the key at the wrong ", "
// still fails.
TEST_P(DataReportTest, Splits) {
  const ReportCase& c = GetParam();
  DataReport r = ParseDataReport(c.text);
  EXPECT_EQ(r.verb, c.verb);
  EXPECT_EQ(r.key, c.key);
  EXPECT_EQ(r.value, c.value);
}

// Each row tests one rule of the split: "Append serial, 1's Shop A, B search result, red, blue"
// ends its key at " search result" followed by ", ", leaving "red, blue", while "Offers, 10% off"
// has no such marker and splits at the first ", ".
INSTANTIATE_TEST_SUITE_P(
    Reports, DataReportTest,
    testing::Values(ReportCase{"Set", "Set, Prices searching completed, No", Verb::kSet,
                               "Prices searching completed", "No"},
                    ReportCase{"SetKeyWithCommas", "Set, Shop A, B searching completed, Yes",
                               Verb::kSet, "Shop A, B searching completed", "Yes"},
                    ReportCase{"Remove", "Remove, 1's Shop A, B search response", Verb::kRemove,
                               "1's Shop A, B search response", ""},
                    ReportCase{"AppendSerial", "Append serial, 1's Prices search result, Pear",
                               Verb::kAppendSerial, "1's Prices search result", "Pear"},
                    ReportCase{"AppendSerialCommasBothSides",
                               "Append serial, 1's Shop A, B search result, red, blue",
                               Verb::kAppendSerial, "1's Shop A, B search result", "red, blue"},
                    ReportCase{"AppendSerialEmptyValue", "Append serial, 1's P search result, ",
                               Verb::kAppendSerial, "1's P search result", ""},
                    ReportCase{"AppendSerialOtherList", "Append serial, Offers, 10% off",
                               Verb::kAppendSerial, "Offers", "10% off"},
                    ReportCase{"Unknown", "Clear, x", Verb::kUnknown, "", ""}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace olm
