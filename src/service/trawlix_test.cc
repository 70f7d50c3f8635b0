// Tests of the polling pass and the search with a fake clock, the in-memory window and
// recording links: the interval law, dispatch of "!" and "?", request forms, local and
// remote reports, the error report and the limit of 20.
#include "service/trawlix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "service/poll_interval.h"
#include "service/search_request.h"
#include "service/service_texts.h"
#include "support/test_family.h"

namespace olm {
namespace {

// FakeLinks::GetLocalID returns this, and Deliver uses it as the default source, so a message
// delivered without a source is a request from this computer and gets local reports.
constexpr char kLocalId[] = "10.0.0.1";
// The fixture hands this path to set_data_variables_path and writes it empty, so DataVars()
// afterwards holds only what one pass wrote for a local requester.
constexpr char kDataVars[] = "C:\\OLM\\DataVars";

// Messages given out one per ReceiveMessage, each with its source; everything sent is
// recorded as "to|text".
class FakeLinks : public ServiceLinks {
 public:
  // Messages are taken first in, first out; each carries its own source, so one test can mix local
  // and remote requests.
  void Deliver(std::string text, std::string source = kLocalId) {
    inbox_.push_back({std::move(source), std::move(text)});
  }
  // An empty inbox yields an empty string, which is what the idle-pass tests rely on. Taking a
  // message also sets the source that CurrentSource reports, so the source always belongs to the
  // message last taken.
  std::string ReceiveMessage() override {
    if (inbox_.empty()) return {};
    source_ = inbox_.front().first;
    std::string text = inbox_.front().second;
    inbox_.pop_front();
    return text;
  }
  // Stays empty until a message has been taken.
  std::string CurrentSource() override { return source_; }
  // Only the text is kept; the dispatch tests compare these answers to "!" and "?" without any
  // addressee.
  void ReplyToSource(std::string_view text) override { replies.emplace_back(text); }
  // Kept as "to|text" so a test can check the addressee and the text of each message in one
  // string, in the order they were sent.
  void SendMessage(std::string_view to, std::string_view text) override {
    sent.push_back(std::string(to) + "|" + std::string(text));
  }
  std::string GetLocalID() override { return kLocalId; }
  // Read from the public field, so a test can set the pulse before each pass.
  int32_t GetPulse() override { return pulse; }
  void LogUse(std::string_view message) override { logged.emplace_back(message); }

  int32_t pulse = 1000;
  std::vector<std::string> logged;
  std::vector<std::string> replies;
  std::vector<std::string> sent;

 private:
  std::deque<std::pair<std::string, std::string>> inbox_;
  std::string source_;
};

// The members are built in the order they are declared. family_ comes first so env_ can take its
// settings, and service_ comes last because it holds references to env_, data_ and links_.
class TrawlixTest : public testing::Test {
 protected:
  TrawlixTest() : env_(family_.Settings("trawlix")), data_(env_), service_(env_, data_, links_) {
    // Every idle-pass sequence starts from an interval of 1.
    window().SetTimerInterval(1);
    service_.set_data_variables_path(kDataVars);
    // "Prices list" names a databank directly. "Shop DataBanks" names the list that the Standard
    // form looks in for app "Shop"; the Standard cases show this resolution.
    WriteFile("C:\\FileLoc", "Prices list=C:\\Shop\\Prices\r\nShop DataBanks=C:\\Shop\\List\r\n");
    // "Missing" points at a file that is never written, which gives the not-found case through the
    // Standard form.
    WriteFile("C:\\Shop\\List", "Prices=C:\\Shop\\Prices\r\nMissing=C:\\Shop\\Nothing\r\n");
    // A case-insensitive "apple" matches both Apple and Pineapple, which become result1 and
    // result2 in file order.
    WriteFile("C:\\Shop\\Prices",
              "Apple=1.20, red and green\r\nPear=0.90\r\nPineapple=3.10, from afar\r\n");
    WriteFile(kDataVars, "");
  }

  // Only works for paths of the form "C:\..."; the first three characters are dropped. For
  // example, "C:\Shop\Prices" becomes the host file "drive_c/Shop/Prices".
  void WriteFile(const std::string& path, const std::string& contents) {
    std::string rel = path.substr(3);
    for (char& c : rel) c = c == '\\' ? '/' : c;
    family_.WriteHostFile("drive_c/" + rel, contents);
  }
  // A read error is ignored, so a databank that cannot be read shows as empty text.
  std::string DataVars() {
    std::string contents;
    env_.ReadFile(kDataVars, &contents).IgnoreError();
    return contents;
  }
  HeadlessWindow& window() { return env_.headless_window(); }

  TestFamily family_;
  FakeClockEnv env_;
  Data data_;
  FakeLinks links_;
  Trawlix service_;
};

// ---- The interval law

struct IntervalCase {
  const char* name;
  int pulse;
  // Compared as a whole after the pass loop, so the length of the list is also the number of
  // passes.
  std::vector<int> intervals;  // after each idle pass, starting from 1
};

class IdlePassTest : public TrawlixTest, public testing::WithParamInterface<IntervalCase> {};

// No message is delivered, so each Pass finds nothing. Because it is a timer tick, it moves the
// interval one step toward the pulse. With pulse 1000, the interval doubles from 1 up to 16, then
// falls short of doubling (31, 60, ...) and settles at 999.
TEST_P(IdlePassTest, IntervalMovesTowardPulse) {
  links_.pulse = GetParam().pulse;
  std::vector<int> seen;
  for (size_t i = 0; i < GetParam().intervals.size(); ++i) {
    EXPECT_FALSE(service_.Pass());
    seen.push_back(window().TimerInterval());
  }
  EXPECT_EQ(seen, GetParam().intervals);
}

INSTANTIATE_TEST_SUITE_P(
    Pulses, IdlePassTest,
    testing::Values(
        IntervalCase{"Pulse1000", 1000, {2,   4,   8,   16,  31,  60,  113, 203, 337, 504, 670,
                                         802, 890, 942, 970, 985, 992, 996, 998, 999, 999}},
        IntervalCase{"Pulse100", 100, {2, 4, 8, 15, 26, 41, 58, 73, 84, 91, 95, 97, 98, 99, 99}},
        IntervalCase{"Pulse3", 3, {2, 2, 2}}, IntervalCase{"Pulse1", 1, {1, 1, 1}},
        // A stored pulse of -5 comes as -5: the steps settle where the timer refuses the
        // next one, instead of polling every millisecond for ever.
        IntervalCase{"PulseNegative", -5, {2, 7, 7, 7}},
        // A pulse of 0 (.4 rounded) gives no step at all: the interval stays.
        IntervalCase{"PulseZero", 0, {1, 1, 1}},
        // Beyond the timer's range the last accepted step stays.
        IntervalCase{"PulseBeyondTimer",
                     10'000'000,
                     {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4095, 8187, 16361, 32669,
                      65125, 65125}}),
    [](const testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

struct StepCase {
  const char* name;
  int interval, pulse;
  // nullopt means IdleInterval refuses the step; the idle passes then keep the interval they had,
  // as the PulseZero and PulseNegative cases show.
  std::optional<int> next;
};

class IdleIntervalTest : public testing::TestWithParam<StepCase> {};

// Calls the step function directly, with no service, clock or links involved.
TEST_P(IdleIntervalTest, Step) {
  EXPECT_EQ(IdleInterval(GetParam().interval, GetParam().pulse), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, IdleIntervalTest,
    testing::Values(StepCase{"HalfGoesToEvenDown", 1, -5, 2},  // 2.5
                    StepCase{"HalfGoesToEvenUp", 3, 1, 2},     // 1.5
                    StepCase{"PulseMinusIntervalDividesByZero", 7, -7, std::nullopt},
                    StepCase{"NegativeResultRefused", 7, -5, std::nullopt},
                    StepCase{"AboveTimerRangeRefused", 65535, 1'000'000, std::nullopt},
                    StepCase{"TopOfRangeAccepted", 65535, 65535, 65535}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(TrawlixTest, WakeThatFindsNothingLeavesInterval) {
  window().SetTimerInterval(31);
  // The same empty inbox that moves the interval on a timer tick leaves it untouched on a
  // non-timer wake.
  EXPECT_FALSE(service_.Pass(/*timer_tick=*/false));
  EXPECT_EQ(window().TimerInterval(), 31);
}

// ---- Dispatch

struct DispatchCase {
  const char* name;
  std::string message;
  std::vector<std::string> replies;
  int interval;  // from 500 before the pass
};

class DispatchTest : public TrawlixTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, AnswersAndSetsInterval) {
  const DispatchCase& c = GetParam();
  // Starting from 500 tells the cases apart: a message that is answered or searched to its end
  // sets the interval to 1, while a request that ends early leaves 500.
  window().SetTimerInterval(500);
  links_.Deliver(c.message);
  EXPECT_TRUE(service_.Pass());
  EXPECT_EQ(links_.replies, c.replies);
  EXPECT_EQ(window().TimerInterval(), c.interval);
  // Each pass puts up "Ready." first and, once a message is taken, this second label; both texts
  // must match exactly.
  EXPECT_EQ(window().labels().front(), "Ready.");
  EXPECT_EQ(window().labels().at(1), "Recieved search request.");
}

// A std::string copy so that it can sit inside the std::vector<std::string> of expected replies.
const std::string kUsage(kUsageText);

// CommandWord trims only spaces, so "?\t" keeps its tab and is no question; it goes to the search,
// which ends early because there is no comma. In "standard" the whole text, with no comma, is the
// keyword of a Standard request with an empty app name.
INSTANTIATE_TEST_SUITE_P(
    Messages, DispatchTest,
    testing::Values(DispatchCase{"ProbeWithTrailingText", "!, are you there", {"User:!!"}, 1},
                    DispatchCase{"ProbeWithBlanks", "  ! ,x", {"User:!!"}, 1},
                    DispatchCase{"Question", "?", {kUsage}, 1},
                    DispatchCase{"QuestionWithBlanks", "  ?  ", {kUsage}, 1},
                    DispatchCase{"QuestionWithTrailingText", " ? , what", {kUsage}, 1},
                    DispatchCase{"QuestionWithTabIsNoQuestion", "?\t", {}, 500},
                    DispatchCase{"WordWithoutCommaEndsEarly", "hello", {}, 500},
                    DispatchCase{"LowerCaseStandardWithoutListEndsEarly", "standard", {}, 500},
                    DispatchCase{"SearchCompletes", "Prices list, apple", {}, 1}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The three lines are joined by CRLF with no CRLF after the last one.
TEST_F(TrawlixTest, UsageTextIsThreeLines) {
  EXPECT_EQ(kUsage,
            "User:OLM Databank searching service v204\r\nTrawlix: aDatabank, aKeyword\r\n"
            "Trawlix: Standard, anAppShortName, aDatabank, aKeyword");
}

TEST_F(TrawlixTest, NextPassShowsReadyAgain) {
  links_.Deliver("?");
  service_.Pass();
  // This second pass has nothing to take, yet it still shows "Ready." again.
  service_.Pass();
  EXPECT_EQ(window().labels().back(), "Ready.");
}

// ---- Request forms

TEST(CommandWordTest, CutAtFirstCommaTrimmedUpperCase) {
  CodePage cp;
  EXPECT_EQ(CommandWord(cp, " standard , a, b"), "STANDARD");
  EXPECT_EQ(CommandWord(cp, "  ?  "), "?");
  // A tab is not trimmed, so this word is not "!" and is not dispatched as a probe.
  EXPECT_EQ(CommandWord(cp, "\t!"), "\t!");
  EXPECT_EQ(CommandWord(cp, ""), "");
}

struct StandardCase {
  const char* name;
  std::string message;
  std::string app, databank, keyword;
};

class StandardFormTest : public testing::TestWithParam<StandardCase> {};

TEST_P(StandardFormTest, Parts) {
  // After the command word, the text up to the next comma is the app, the text after the last
  // comma is the keyword, and everything in between is the databank, commas included. With no
  // comma at all, the whole trimmed text is the keyword.
  StandardFormRequest r = ParseStandardForm(GetParam().message);
  EXPECT_EQ(r.app_short_name, GetParam().app);
  EXPECT_EQ(r.databank, GetParam().databank);
  EXPECT_EQ(r.keyword, GetParam().keyword);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StandardFormTest,
    testing::Values(StandardCase{"NoCommaInRest", "STANDARD, apple ", "", "", "apple"},
                    StandardCase{"NoCommaAtAll", " Standard ", "", "", "Standard"},
                    StandardCase{"OneComma", "STANDARD, Shop , apple", "Shop", "", "apple"},
                    StandardCase{"TwoCommas", "STANDARD,Shop, Prices ,apple", "Shop", "Prices",
                                 "apple"},
                    StandardCase{"DatabankWithCommas", "standard, Shop, A, B, C, key", "Shop",
                                 "A, B, C", "key"}),
    [](const testing::TestParamInfo<StandardCase>& info) { return std::string(info.param.name); });

TEST(PathFormTest, Parts) {
  // Only the first comma splits the request: the keyword keeps its inner comma, and both parts are
  // trimmed of spaces.
  PathFormRequest r = ParsePathForm("  C:\\Shop\\Prices ,  red, green ");
  EXPECT_TRUE(r.has_comma);
  EXPECT_EQ(r.databank, "C:\\Shop\\Prices");
  EXPECT_EQ(r.keyword, "red, green");
  EXPECT_FALSE(ParsePathForm("no comma").has_comma);
}

// ---- Searches and their reports

struct SearchCase {
  const char* name;
  std::string message;
  std::string source;
  // Compared through SortedLines, so the order in which entries were written does not matter.
  std::string data_vars;            // the data-variables databank afterwards, in any order
  std::vector<std::string> sent;    // "to|text"
  std::vector<std::string> labels;  // after "Ready." and "Recieved search request."
};

// A CRLF at the end adds no empty line, because pos then equals the size and the loop stops. For
// example, "a\r\nb\r\n" gives {"a", "b"}. An empty line in the middle does give an empty entry.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0, end; pos < text.size(); pos = end + 2) {
    end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A writer of ours killed in the middle of a write in place left "Apple=9.99, XXX" over
// "Apple=1.20, red" and its journal: the scan rolls the databank back before it reads,
// and so finds "1.20" where the torn bytes would have hidden it.
TEST_F(TrawlixTest, ScanRollsBackADeadWritersHalfDoneWrite) {
  // The device, inode and length from Stat go into the journal header, presumably so that the
  // journal is tied to this very file.
  auto info = env_.Stat("C:\\Shop\\Prices");
  ASSERT_TRUE(info);
  // "6 9" matches the torn write: "Apple=" is 6 bytes, so the write starts at offset 6, and "1.20,
  // red" is the 9 bytes it covers, saved after the header.
  WriteFile("C:\\Shop\\Prices.~journal", "OLM rollback journal\r\n" +
                                             std::to_string(info->stamp.device) + " " +
                                             std::to_string(info->stamp.inode) + " " +
                                             std::to_string(info->length) + " 6 9\r\n1.20, red");
  auto file = env_.OpenRandomAccess("C:\\Shop\\Prices");
  // Overwrites those 9 bytes in place, as the dead writer did.
  ASSERT_TRUE(file->Write(6, "9.99, XXX"));
  links_.Deliver("C:\\Shop\\Prices, 1.20", kLocalId);
  service_.Pass();
  EXPECT_EQ(SortedLines(DataVars()), SortedLines("C:\\Shop\\Prices searching completed=Yes\r\n"
                                                 "C:\\Shop\\Prices search result1=Apple\r\n"));
  // Once the databank has been rolled back, the journal is gone.
  EXPECT_FALSE(env_.FileExists("C:\\Shop\\Prices.~journal"));
}

class SearchTest : public TrawlixTest, public testing::WithParamInterface<SearchCase> {};

// Skips the two labels that every taken message produces ("Ready." and the received-request line)
// and compares the rest.
TEST_P(SearchTest, Reports) {
  const SearchCase& c = GetParam();
  links_.Deliver(c.message, c.source);
  service_.Pass();
  EXPECT_EQ(SortedLines(DataVars()), SortedLines(c.data_vars));
  EXPECT_EQ(links_.sent, c.sent);
  std::vector<std::string> labels(window().labels().begin() + 2, window().labels().end());
  EXPECT_EQ(labels, c.labels);
}

// Path-form requests collect information before scanning; the Standard-form cases expect only
// "Scanning...".
const std::vector<std::string> kCollectScan = {"Collecting information...", "Scanning..."};

INSTANTIATE_TEST_SUITE_P(
    Requests, SearchTest,
    testing::Values(
        SearchCase{"PathFormByFile",
                   "C:\\Shop\\Prices, APPLE",
                   kLocalId,
                   "C:\\Shop\\Prices searching completed=Yes\r\n"
                   "C:\\Shop\\Prices search result1=Apple\r\n"
                   "C:\\Shop\\Prices search result2=Pineapple\r\n",
                   {},
                   kCollectScan},
        SearchCase{"PathFormByFileLocKey",
                   "Prices list, from afar",
                   kLocalId,
                   // The key part of a later field is empty, and an empty value is no entry.
                   "Prices list searching completed=Yes\r\n",
                   {},
                   kCollectScan},
        SearchCase{"LocalIdComparedTrimmedIgnoringCase",
                   "Prices list, pear",
                   " 10.0.0.1 ",
                   "Prices list searching completed=Yes\r\nPrices list search result1=Pear\r\n",
                   {},
                   kCollectScan},
        SearchCase{"StandardFormReportsValues",
                   "STANDARD, Shop, Prices, red",
                   kLocalId,
                   "Shop Prices searching completed=Yes\r\n"
                   "10.0.0.1's Shop Prices search result1=red and green\r\n",
                   {},
                   {"Scanning..."}},
        SearchCase{"StandardFormLaterFieldIsWholeValue",
                   "STANDARD, Shop, Prices, afar",
                   kLocalId,
                   "Shop Prices searching completed=Yes\r\n"
                   "10.0.0.1's Shop Prices search result1=from afar\r\n",
                   {},
                   {"Scanning..."}},
        SearchCase{"RemoteRequester",
                   "Prices list, pear",
                   "10.0.0.2",
                   "",
                   {"10.0.0.2|Data: Set, Prices list searching completed, No",
                    "10.0.0.2|Data: Remove, 10.0.0.1's Prices list search result",
                    "10.0.0.2|Data: Remove, 10.0.0.1's Prices list search response",
                    "10.0.0.2|Data: Set, Prices list searching completed, No",
                    "10.0.0.2|Data: Set, 10.0.0.1's Prices list search response, Yes",
                    "10.0.0.2|Data: Append serial, 10.0.0.1's Prices list search result, Pear",
                    "10.0.0.2|Data: Set, Prices list searching completed, Yes"},
                   kCollectScan},
        SearchCase{"NoSourceHeaderCountsAsRemote",
                   "STANDARD, Shop, Prices, 0.90",
                   "0.0.0.0",
                   "",
                   {"0.0.0.0|Data: Set, Shop Prices searching completed, No",
                    "0.0.0.0|Data: Remove, 10.0.0.1's Shop Prices search result",
                    "0.0.0.0|Data: Remove, 10.0.0.1's Shop Prices search response",
                    "0.0.0.0|Data: Set, Shop Prices searching completed, No",
                    "0.0.0.0|Data: Set, 10.0.0.1's Shop Prices search response, Yes",
                    "0.0.0.0|Data: Append serial, 10.0.0.1's Shop Prices search result, 0.90",
                    "0.0.0.0|Data: Set, Shop Prices searching completed, Yes"},
                   {"Scanning..."}},
        SearchCase{"DatabankNotFound",
                   "C:\\Shop\\Nothing, apple",
                   kLocalId,
                   "C:\\Shop\\Nothing searching completed=ERROR\r\n",
                   {"10.0.0.1|Data: Remove, 10.0.0.1's C:\\Shop\\Nothing search response",
                    "10.0.0.1|Data: Remove, 10.0.0.1's C:\\Shop\\Nothing search result"},
                   {"Collecting information..."}},
        SearchCase{"RemoteDatabankNotFoundStillWritesErrorLocally",
                   "STANDARD, Shop, Missing, apple",
                   "10.0.0.2",
                   "Shop Missing searching completed=ERROR\r\n",
                   {"10.0.0.2|Data: Remove, 10.0.0.1's Shop Missing search response",
                    "10.0.0.2|Data: Remove, 10.0.0.1's Shop Missing search result"},
                   {}},
        SearchCase{"StandardOneCommaHasEmptyDatabank",
                   "STANDARD, Shop, apple",
                   kLocalId,
                   "Shop  searching completed=ERROR\r\n",
                   {"10.0.0.1|Data: Remove, 10.0.0.1's Shop  search response",
                    "10.0.0.1|Data: Remove, 10.0.0.1's Shop  search result"},
                   {}},
        SearchCase{"StandardWithoutListEndsSilently",
                   "STANDARD, Toys, Prices, apple",
                   kLocalId,
                   "",
                   {},
                   {}},
        SearchCase{"NothingBeforeCommaIsErrorUnderEmptyName",
                   " , apple",
                   kLocalId,
                   " searching completed=ERROR\r\n",
                   {"10.0.0.1|Data: Remove, 10.0.0.1's  search response",
                    "10.0.0.1|Data: Remove, 10.0.0.1's  search result"},
                   {"Collecting information..."}},
        SearchCase{"WildcardNamesNoFile",
                   "C:\\Shop\\P*, apple",
                   kLocalId,
                   "C:\\Shop\\P* searching completed=ERROR\r\n",
                   {"10.0.0.1|Data: Remove, 10.0.0.1's C:\\Shop\\P* search response",
                    "10.0.0.1|Data: Remove, 10.0.0.1's C:\\Shop\\P* search result"},
                   {"Collecting information..."}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(TrawlixTest, TwentyFiveMatchesReportTwenty) {
  std::string prices;
  // Every key contains "plum" once case is ignored, so all 25 entries match.
  for (int i = 1; i <= 25; ++i) prices += "Plum" + std::to_string(i) + "=1\r\n";
  WriteFile("C:\\Shop\\Plums", prices);
  links_.Deliver("C:\\Shop\\Plums, plum");
  service_.Pass();
  EXPECT_EQ(data_.Query(kDataVars, "C:\\Shop\\Plums searching completed"), "Yes");
  // A next free serial of 21 means results 1 to 20 were written and the other five were not.
  EXPECT_EQ(data_.NextFreeSerial(kDataVars, "C:\\Shop\\Plums search result"), 21);
  EXPECT_EQ(data_.Query(kDataVars, "C:\\Shop\\Plums search result20"), "Plum20");
}

TEST_F(TrawlixTest, EmptyKeywordReportsFirstTwentyNonEmptyFields) {
  // The file begins with an empty line, and that line adds no result.
  std::string prices = "\r\n";
  for (int i = 1; i <= 30; ++i) prices += "K" + std::to_string(i) + "=a,b\r\n";
  WriteFile("C:\\Shop\\Many", prices);
  // With nothing after the last comma, the keyword is empty and every non-empty field is a result.
  links_.Deliver("STANDARD, Shop, Many, ");
  // Written after Deliver but before Pass; the list is read during the pass, so "Many" resolves to
  // the new databank.
  WriteFile("C:\\Shop\\List", "Many=C:\\Shop\\Many\r\n");
  service_.Pass();
  EXPECT_EQ(data_.NextFreeSerial(kDataVars, "10.0.0.1's Shop Many search result"), 21);
  EXPECT_EQ(data_.Query(kDataVars, "10.0.0.1's Shop Many search result1"), "a");
  EXPECT_EQ(data_.Query(kDataVars, "10.0.0.1's Shop Many search result2"), "b");
  // Each entry gives two fields, so results 19 and 20 are "a" and "b" from K10, and the limit
  // stops the scan there.
  EXPECT_EQ(data_.Query(kDataVars, "10.0.0.1's Shop Many search result20"), "b");
}

// A new search clears the old results of its name, and of any name ending in it.
TEST_F(TrawlixTest, StartClearsByContainment) {
  // The second key ends in the searched name, so it is cleared too; "Kept" does not contain the
  // name and survives.
  WriteFile(kDataVars,
            "Prices list search result1=old\r\nBig Prices list search result1=other\r\n"
            "Kept=1\r\n");
  // The keyword matches nothing, so only the completion entry is added.
  links_.Deliver("Prices list, nothing like this");
  service_.Pass();
  // An exact comparison: the completion line comes after the surviving "Kept" line.
  EXPECT_EQ(DataVars(), "Kept=1\r\nPrices list searching completed=Yes\r\n");
}

// ---- What another computer may search

// A secret outside the family's drives, and links in drive C to it and to a databank.
class RemoteReachTest : public TrawlixTest {
 protected:
  RemoteReachTest() {
    // The secret lies in the family's host folder but outside drive_c.
    family_.WriteHostFile("outside/secret", "AWS_SECRET_ACCESS_KEY=abc\r\n");
    // secret_ names the host file through drive Z, with each '/' turned into '\' to form a path in
    // the request.
    secret_ = "Z:" + family_.HostPathOf("outside/secret");
    for (char& c : secret_) c = c == '/' ? '\\' : c;
    // "Out" sits inside drive C but points at the secret outside it.
    std::filesystem::create_symlink(family_.HostPathOf("outside/secret"),
                                    family_.HostPathOf("drive_c/Shop/Out"));
    // "In" is a relative link to a sibling file, so it stays inside drive C.
    std::filesystem::create_symlink("Prices", family_.HostPathOf("drive_c/Shop/In"));
  }
  // Runs one request from `source` and tells whether it was searched (a "Yes" went
  // out or was written) rather than reported as not found.
  bool Searched(const std::string& request, const std::string& source) {
    // Clearing first means only this request's messages count. DataVars() is not cleared, however,
    // so a local "Yes" from an earlier call still counts.
    links_.sent.clear();
    links_.Deliver(request, source);
    service_.Pass();
    for (const std::string& s : links_.sent) {
      if (s.ends_with("searching completed, Yes")) return true;
    }
    // A local requester's "Yes" is written to the file rather than sent.
    return DataVars().find("searching completed=Yes") != std::string::npos;
  }
  std::string secret_;
};

TEST_F(RemoteReachTest, AnotherComputerSearchesOnlyTheFamilysDrives) {
  struct {
    std::string request;
    bool searched;
  } cases[] = {
      {"C:\\Shop\\Prices, apple", true},
      {"C:\\Shop\\In, apple", true},  // a link that stays inside drive C
      {secret_ + ", ", false},
      {"C:\\Shop\\Out, ", false},  // a link inside drive C that leads out of it
      {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd, root", false},
      {"Z:\\etc\\passwd, root", false},
      {"Z:\\proc\\self\\environ, OLM_ROOT", false},
  };
  for (const auto& c : cases) {
    // Each refused case must add exactly one log line of its own.
    links_.logged.clear();
    EXPECT_EQ(Searched(c.request, "10.0.0.2"), c.searched) << c.request;
    if (c.searched) continue;
    // Reported exactly as a databank that is not found; the File log says why.
    const std::string name = c.request.substr(0, c.request.find(','));
    EXPECT_EQ(links_.sent, (std::vector<std::string>{
                               "10.0.0.2|Data: Remove, 10.0.0.1's " + name + " search response",
                               "10.0.0.2|Data: Remove, 10.0.0.1's " + name + " search result"}))
        << c.request;
    // The messages cannot tell a refusal from a missing file; only this single "Refused " line in
    // the File log does.
    ASSERT_EQ(links_.logged.size(), 1u) << c.request;
    EXPECT_TRUE(links_.logged[0].starts_with("Refused ")) << links_.logged[0];
  }
  // No refused case ever copied a byte of the secret into this computer's databank.
  EXPECT_EQ(DataVars().find("AWS"), std::string::npos);
}

TEST_F(RemoteReachTest, ARequestFromThisComputerKeepsItsReach) {
  // A local request may read outside drive C and through links that leave it.
  EXPECT_TRUE(Searched(secret_ + ", ", kLocalId));
  EXPECT_TRUE(Searched("C:\\Shop\\Out, ", kLocalId));
  // The empty keyword reports every non-empty field, so the whole secret line becomes result1.
  EXPECT_NE(DataVars().find("search result1=AWS_SECRET_ACCESS_KEY"), std::string::npos);
}

TEST_F(RemoteReachTest, FoldersNamedInFileLocMayBeSearched) {
  // The folder is secret_ cut at its last backslash, that is, the folder that holds the secret.
  std::string folder = secret_.substr(0, secret_.rfind('\\'));
  // Entries are separated by "; ". This FileLoc also drops the "Prices list" and "Shop DataBanks"
  // entries.
  WriteFile("C:\\FileLoc", "Trawlix remote folders=C:\\Nowhere; " + folder + "\r\n");
  EXPECT_TRUE(Searched(secret_ + ", ", "10.0.0.2"));
  // The link is allowed because its target lies in a listed folder.
  EXPECT_TRUE(Searched("C:\\Shop\\Out, ", "10.0.0.2"));
  EXPECT_FALSE(Searched("Z:\\etc\\passwd, root", "10.0.0.2"));
}

// The names of a remote request are written into this computer's databanks: one longer
// than any Windows path is refused before anything is written.
TEST_F(RemoteReachTest, ALongNameFromAnotherComputerIsRefused) {
  // One byte over the limit; the log line the test expects mentions "over 260".
  const std::string name(kMaxRemoteNamePart + 1, 'n');
  for (const std::string& request :
       {name + ", x", "STANDARD, Shop, " + name + ", x", "STANDARD, " + name + ", Prices, x"}) {
    links_.sent.clear();
    links_.logged.clear();
    links_.Deliver(request, "10.0.0.2");
    service_.Pass();
    // Unlike a databank that is not found, the refused request sends nothing and, as the check
    // after the loop shows, writes nothing locally either.
    EXPECT_TRUE(links_.sent.empty()) << request;
    ASSERT_EQ(links_.logged.size(), 1u) << request;
    EXPECT_NE(links_.logged[0].find("over 260"), std::string::npos) << links_.logged[0];
  }
  EXPECT_EQ(DataVars(), "");
  // From this computer the same name is only a databank that is not there.
  links_.Deliver(name + ", x", kLocalId);
  service_.Pass();
  EXPECT_EQ(DataVars(), name + " searching completed=ERROR\r\n");
}

}  // namespace
}  // namespace olm
