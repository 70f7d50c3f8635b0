// The search service end to end, with real processes: trawlix on a family root, searches
// through olm search, a remote search between two roots through two olm postoffice
// processes (with the exact sequence of "Data: " reports the service sends), "!" and "?"
// answered through the post office, and SIGTERM leaving "Trawlix running" at "No".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/olm_run.h"
#include "support/service_computer.h"

namespace olm {
namespace {

TEST(ServiceEndToEnd, LocalSearchesAndShutdown) {
  Computer alpha("10.0.0.1");
  pid_t trawlix = alpha.StartTrawlix();

  CliRun found = alpha.Olm({"search", "--timeout", "5", "Price list", "APPLE"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "Apple\nPineapple\n");

  CliRun standard = alpha.Olm({"search", "--standard", "Shop", "Prices", "from afar"});
  EXPECT_EQ(standard.status, 0) << standard.err;
  EXPECT_EQ(standard.out, "from afar\n");

  CliRun none = alpha.Olm({"search", "C:\\Shop\\Prices", "plum"});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_EQ(none.out, "");

  CliRun missing = alpha.Olm({"search", "C:\\Shop\\Nothing", "plum"});
  EXPECT_EQ(missing.status, 3) << missing.err;
  EXPECT_EQ(alpha.Query("C:\\OLM\\DataVars", "C:\\Shop\\Nothing searching completed"), "ERROR");

  EXPECT_EQ(alpha.Stop(trawlix), 0);
  EXPECT_EQ(alpha.Query("C:\\OLM\\STATUS", "Trawlix running"), "No");

  CliRun late = alpha.Olm({"search", "--timeout", "0.2", "Price list", "apple"});
  EXPECT_EQ(late.status, 4);
  EXPECT_NE(late.err.find("Trawlix is not running here"), std::string::npos) << late.err;
}

TEST(ServiceEndToEnd, RemoteSearchThroughTwoPostOffices) {
  Computer alpha("10.0.0.1"), beta("10.0.0.2");
  alpha.StartTrawlix();
  // beta asks alpha's service; beta's post office carries the request over.
  EXPECT_EQ(beta.Olm({"send", "10.0.0.1", "Trawlix: Price list, pear"}).status, 0);
  CliRun carried = beta.Olm({"postoffice", "--once", "--peer", alpha.root()});
  EXPECT_EQ(carried.status, 0) << carried.err;

  // The service's reports wait in alpha's post office input, in the order sent.
  const std::string input = "OLM/postoffice/input.POF";
  ASSERT_TRUE(Computer::WaitFor([&] { return DataReports(alpha.Read(input)).size() == 7; }));
  const std::string file = alpha.Read(input);
  EXPECT_EQ(DataReports(file), (std::vector<std::string>{
                                   "Data: Set, Price list searching completed, No",
                                   "Data: Remove, 10.0.0.1's Price list search result",
                                   "Data: Remove, 10.0.0.1's Price list search response",
                                   "Data: Set, Price list searching completed, No",
                                   "Data: Set, 10.0.0.1's Price list search response, Yes",
                                   "Data: Append serial, 10.0.0.1's Price list search result, Pear",
                                   "Data: Set, Price list searching completed, Yes",
                               }));
  EXPECT_NE(file.find("SET SOURCE = 10.0.0.1\r\nSENDTO [10.0.0.2] Data: "), std::string::npos);

  // alpha's post office applies them to beta's data-variables databank.
  CliRun applied = alpha.Olm({"postoffice", "--once", "--peer", beta.root()});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(beta.Query("C:\\OLM\\DataVars", "Price list searching completed"), "Yes");
  EXPECT_EQ(beta.Query("C:\\OLM\\DataVars", "10.0.0.1's Price list search response"), "Yes");
  EXPECT_EQ(beta.Query("C:\\OLM\\DataVars", "10.0.0.1's Price list search result1"), "Pear");

  // The whole road at once, both post offices running: olm search --to.
  alpha.Start(OLM_BINARY, {"postoffice", "--peer", beta.root()}, "po.out");
  beta.Start(OLM_BINARY, {"postoffice", "--peer", alpha.root()}, "po.out");
  CliRun remote = beta.Olm(
      {"search", "--timeout", "5", "--to", "10.0.0.1", "--standard", "Shop", "Prices", "red"});
  EXPECT_EQ(remote.status, 0) << remote.err;
  EXPECT_EQ(remote.out, "red or green\n");
}

// The STATUS size guard at start-up: with Mendwell installed (olm mendwell) and the STATUS
// databank over 30720 bytes, the service warns, waits for the repair, then registers.
// (The repair stops just under the limit, so the service's own registration takes the
// databank over it again: the next program to start would wait for another repair.)
TEST(ServiceEndToEnd, StartsAfterTheStatusRepair) {
  Computer alpha("10.0.0.1");
  std::string status = "Local ID=10.0.0.1\r\nPulse=1000\r\n";
  for (int i = 0; i < 90; ++i) {
    const std::string app = "Idle" + std::to_string(i);
    status += app + " running=No\r\n" + app + " Notes=" + std::string(400, 'n') + "\r\n";
  }
  std::string binary = "Z:" + std::string(OLM_BINARY);
  std::replace(binary.begin(), binary.end(), '/', '\\');
  status += "Mendwell path=" + binary + " mendwell\r\nMendwell running=No\r\n";
  ASSERT_GT(status.size(), 30720u);
  alpha.Write("OLM/STATUS", status);

  pid_t trawlix = alpha.StartTrawlix();
  // The repair dropped the idle applications' notes before the service registered.
  EXPECT_EQ(alpha.Read("OLM/STATUS").find("Idle0 Notes"), std::string::npos);
  EXPECT_LT(alpha.Read("OLM/STATUS").size(), 51200u);
  EXPECT_NE(alpha.Output("trawlix.out").find("OLM STATUS subsystem"), std::string::npos)
      << alpha.Output("trawlix.out");
  EXPECT_EQ(alpha.Stop(trawlix), 0);
  EXPECT_NE(alpha.Read("OLM/STATUS").find("Trawlix running=No"), std::string::npos);
}

struct ProbeCase {
  const char* name;
  std::string message;
  std::string printed;  // by the post office that delivers the answer
};

class ServiceProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ServiceProbeTest, AnsweredThroughThePostOffice) {
  Computer alpha("10.0.0.1"), beta("10.0.0.2");
  alpha.StartTrawlix();
  beta.Olm({"send", "10.0.0.1", "Trawlix: " + GetParam().message});
  beta.Olm({"postoffice", "--once", "--peer", alpha.root()});
  ASSERT_TRUE(Computer::WaitFor(
      [&] { return alpha.Read("OLM/postoffice/input.POF").find("User:") != std::string::npos; }));
  CliRun answer = alpha.Olm({"postoffice", "--once", "--peer", beta.root()});
  EXPECT_EQ(answer.out, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceProbeTest,
    testing::Values(ProbeCase{"Presence", "!", "10.0.0.1: !!\n"},
                    ProbeCase{"Usage", " ? ",
                              "10.0.0.1: OLM Databank searching service v204\r\n"
                              "Trawlix: aDatabank, aKeyword\r\n"
                              "Trawlix: Standard, anAppShortName, aDatabank, aKeyword\n"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The interface file of the service, as the computer's FileLoc names it.
constexpr char kInbox[] = "OLM/trawlix/Trawlix.interface.POF";

// With no service to answer, olm search says so at once and queues nothing; a flag left
// Yes by a service that is gone is seen through; a family without the files a search
// needs is an error of its own.
TEST(SearchCli, SaysAtOnceWhyNoAnswerCanCome) {
  struct Case {
    const char* name;
    std::string status_extra;  // lines added to STATUS
    bool lock_file;            // a run lock file that nobody holds
    std::string fileloc;       // replaces FileLoc when not empty
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"NeverRan", "", false, "", 4, "Trawlix is not running here"},
      {"Stopped", "Trawlix running=No\r\n", false, "", 4, "Trawlix is not running here"},
      {"Killed", "Trawlix running=Yes\r\n", true, "", 4,
       "Trawlix is registered as running, but no Trawlix holds its lock"},
      {"NoDataVariables", "", false, "Trawlix interface=C:\\OLM\\trawlix\\T.POF\r\n", 6,
       "names no \"OLMC Data variables\""},
      {"NoInterface", "", false, "OLMC Data variables=C:\\OLM\\DataVars\r\n", 6,
       "names no \"Trawlix interface\""},
  };
  for (const Case& c : cases) {
    Computer alpha("10.0.0.1");
    alpha.Write("OLM/STATUS", "Local ID=10.0.0.1\r\nPulse=1000\r\n" + c.status_extra);
    if (c.lock_file) alpha.Write("OLM/Trawlix.running.lock", "");
    if (!c.fileloc.empty()) alpha.Write("FileLoc", c.fileloc);
    // A timeout far beyond the time limit of the run: an answer only comes at once.
    OlmProcess search(alpha.family(), {"search", "--timeout", "1000", "Price list", "apple"});
    CliRun run = search.Wait(60);
    EXPECT_EQ(run.status, c.status) << c.name << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(alpha.Read(kInbox), "") << c.name << ": a request was queued";
  }
}

// A service that is registered but does not answer: the search gives up at its timeout
// and takes its own request back, leaving the others' entries as they were.
TEST(SearchCli, TakesItsRequestBackWhenNoAnswerComes) {
  Computer alpha("10.0.0.1");
  alpha.Write("OLM/STATUS", "Local ID=10.0.0.1\r\nPulse=1000\r\nTrawlix running=Yes\r\n");
  ASSERT_EQ(
      alpha.Olm({"entry", "write", "C:\\OLM\\trawlix\\Trawlix.interface.POF", "first"}).status, 0);
  const std::string before = alpha.Read(kInbox);
  CliRun run = alpha.Olm({"search", "--timeout", "0.3", "--json", "Price list", "apple"});
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("no answer in time"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the request was taken back"), std::string::npos) << run.err;
  EXPECT_EQ(alpha.Read(kInbox), before);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["outcome"], "no answer");
  EXPECT_TRUE(json["results"].empty());
}

TEST(SearchCli, JsonGivesTheResults) {
  Computer alpha("10.0.0.1");
  alpha.StartTrawlix();
  CliRun found = alpha.Olm({"search", "--json", "Price list", "APPLE"});
  EXPECT_EQ(found.status, 0) << found.err;
  const auto json = nlohmann::json::parse(found.out);
  EXPECT_EQ(json["results"], nlohmann::json::array({"Apple", "Pineapple"}));
  EXPECT_EQ(json["count"], 2);
  EXPECT_EQ(json["outcome"], "found");
  EXPECT_EQ(json["databank"], "Price list");
  EXPECT_EQ(json["keyword"], "APPLE");

  CliRun none = alpha.Olm({"search", "--json", "C:\\Shop\\Prices", "plum"});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_EQ(nlohmann::json::parse(none.out)["results"], nlohmann::json::array());

  CliRun missing = alpha.Olm({"search", "--json", "C:\\Shop\\Nothing", "plum"});
  EXPECT_EQ(missing.status, 3) << missing.err;
  EXPECT_EQ(nlohmann::json::parse(missing.out)["outcome"], "error");
}

// A report that cannot be written (the data-variables databank is a folder) is said on
// standard error as well as in the log: by the service for a local request, and by the
// post office for a report it delivers.
TEST(ServiceEndToEnd, AWriteThatDoesNotLandIsSaidOnStandardError) {
  Computer alpha("10.0.0.1"), beta("10.0.0.2");
  for (Computer* c : {&alpha, &beta}) {
    std::filesystem::remove(c->family().HostPathOf("drive_c/OLM/DataVars"));
    std::filesystem::create_directory(c->family().HostPathOf("drive_c/OLM/DataVars"));
  }
  const std::string said = "cannot write " + alpha.root() + "/drive_c/OLM/DataVars: Is a directory";
  const pid_t trawlix = alpha.StartTrawlix();
  EXPECT_EQ(alpha.Olm({"search", "--timeout", "1", "Price list", "apple"}).status, 4);
  EXPECT_TRUE(Computer::WaitFor([&] {
    return alpha.Output("trawlix.out").find("trawlix: " + said) != std::string::npos;
  })) << alpha.Output("trawlix.out");
  EXPECT_NE(alpha.Read("OLM/trawlix/TLP_use.log").find(said), std::string::npos);
  // A report for another computer that cannot be sent: the post office's input is a folder.
  const std::string input = alpha.family().HostPathOf("drive_c/OLM/postoffice/input.POF");
  std::filesystem::create_directory(input);
  EXPECT_EQ(alpha
                .Olm({"entry", "write", "C:\\OLM\\trawlix\\Trawlix.interface.POF",
                      "SET SOURCE = 10.0.0.9\r\nPrice list, apple"})
                .status,
            0);
  EXPECT_TRUE(Computer::WaitFor([&] {
    return alpha.Output("trawlix.out")
               .find("trawlix: cannot send a report to 10.0.0.9 through " + input + ": ") !=
           std::string::npos;
  })) << alpha.Output("trawlix.out");
  alpha.Stop(trawlix);
  std::filesystem::remove(input);

  EXPECT_EQ(alpha.Olm({"send", "10.0.0.2", "Data: Set, Lost, yes"}).status, 0);
  CliRun carried = alpha.Olm({"postoffice", "--once", "--peer", beta.root()});
  const std::string beta_said =
      "cannot write " + beta.root() + "/drive_c/OLM/DataVars: Is a directory";
  EXPECT_NE(carried.err.find("olm: postoffice: " + beta_said), std::string::npos) << carried.err;
  EXPECT_NE(alpha.Read("OLM/olm/PostOffice.log").find(beta_said), std::string::npos);
}

// One service per family: a second trawlix says why and ends without touching the
// registry; a service that was killed leaves a flag that searches see through, and the
// next service starts.
TEST(ServiceEndToEnd, OneServicePerFamily) {
  Computer alpha("10.0.0.1");
  const pid_t first = alpha.StartTrawlix();
  const pid_t second = alpha.Start(TRAWLIX_BINARY, {"--headless"}, "second.out");
  EXPECT_EQ(alpha.Wait(second), 3) << alpha.Output("second.out");
  EXPECT_NE(alpha.Output("second.out").find("trawlix: not started: another Trawlix holds "),
            std::string::npos)
      << alpha.Output("second.out");
  EXPECT_EQ(alpha.Query("C:\\OLM\\STATUS", "Trawlix running"), "Yes");
  EXPECT_EQ(alpha.Olm({"search", "Price list", "pear"}).out, "Pear\n");

  ::kill(first, SIGKILL);
  alpha.Stop(first);
  EXPECT_EQ(alpha.Query("C:\\OLM\\STATUS", "Trawlix running"), "Yes");
  CliRun stale = alpha.Olm({"search", "Price list", "pear"});
  EXPECT_EQ(stale.status, 4);
  EXPECT_NE(stale.err.find("no Trawlix holds its lock"), std::string::npos) << stale.err;

  // The flag reads Yes already: the new service is up once it says so.
  const pid_t next = alpha.Start(TRAWLIX_BINARY, {"--headless"}, "trawlix.out");
  EXPECT_TRUE(Computer::WaitFor(
      [&] { return alpha.Output("trawlix.out").find("serving") != std::string::npos; }));
  EXPECT_EQ(alpha.Olm({"search", "Price list", "pear"}).out, "Pear\n");
  EXPECT_EQ(alpha.Stop(next), 0);
  const std::string said = alpha.Output("trawlix.out");
  EXPECT_NE(said.find("trawlix: serving the family at " + alpha.root() +
                      "/drive_c as computer 10.0.0.1; requests from " + alpha.root() + "/drive_c/" +
                      kInbox),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("trawlix: stopped"), std::string::npos) << said;
}

}  // namespace
}  // namespace olm
