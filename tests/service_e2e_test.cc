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
  EXPECT_NE(late.err.find("not registered as running"), std::string::npos) << late.err;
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

}  // namespace
}  // namespace olm
