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
#include "support/spawn.h"
#include "support/test_family.h"

namespace olm {
namespace {

// A simulated computer: a family root with its local ID, its files in place, and a shop
// with databanks to search.
class Computer {
 public:
  explicit Computer(const std::string& id) : id_(id) {
    Write("FileLoc",
          "Temporary path=C:\\Temp\r\nSTATUS=C:\\OLM\\STATUS\r\n"
          "OLMC Data variables=C:\\OLM\\DataVars\r\n"
          "OLMC PO Input=C:\\OLM\\postoffice\\input.POF\r\n"
          "Trawlix interface=C:\\OLM\\trawlix\\Trawlix.interface.POF\r\n"
          "Shop DataBanks=C:\\Shop\\DataBanks\r\nPrice list=C:\\Shop\\Prices\r\n");
    Write("OLM/STATUS", "Local ID=" + id + "\r\nPulse=1000\r\n");
    Write("OLM/DataVars", "");
    Write("Temp/.keep", "");
    Write("OLM/trawlix/.keep", "");
    Write("OLM/postoffice/.keep", "");
    Write("Shop/DataBanks", "Prices=C:\\Shop\\Prices\r\n");
    Write("Shop/Prices", "Apple=1.20, red or green\r\nPear=0.90\r\nPineapple=3.10, from afar\r\n");
  }
  ~Computer() {
    for (pid_t pid : pids_) Stop(pid);
  }

  void Write(const std::string& rel, const std::string& contents) {
    family_.WriteHostFile("drive_c/" + rel, contents);
  }
  std::string Read(const std::string& rel) const { return family_.ReadHostFile("drive_c/" + rel); }
  // What a program started here wrote (Start's out file).
  std::string Output(const std::string& out) const { return family_.ReadHostFile(out); }
  const std::string& root() const { return family_.root(); }
  const std::string& id() const { return id_; }

  CliRun Olm(const std::vector<std::string>& args) { return RunOlm(family_, args); }
  std::string Query(const std::string& databank, const std::string& key) {
    CliRun r = Olm({"query", databank, key});
    return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
  }

  // Starts a program on this root in the background; its output goes to a file.
  pid_t Start(const char* binary, const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid =
        SpawnProcess(argv, {"OLM_ROOT=" + root()}, SpawnStreams(family_.HostPathOf(out)));
    EXPECT_GT(pid, 0) << "cannot start " << binary;
    pids_.push_back(pid);
    return pid;
  }
  pid_t StartTrawlix() {
    pid_t pid = Start(TRAWLIX_BINARY, {"--headless"}, "trawlix.out");
    EXPECT_TRUE(WaitFor([&] { return Query("C:\\OLM\\STATUS", "Trawlix running") == "Yes"; }));
    return pid;
  }
  // Sends SIGTERM and gives the exit status (128 + signal when killed by one).
  int Stop(pid_t pid) {
    auto it = std::find(pids_.begin(), pids_.end(), pid);
    if (it == pids_.end()) return -1;
    pids_.erase(it);
    ::kill(pid, SIGTERM);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return ExitStatus(wstatus);
  }

  template <typename F>
  static bool WaitFor(F done, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  TestFamily family_;
  std::string id_;
  std::vector<pid_t> pids_;
};

// The "Data: " texts of the entries of an interface file, in order.
std::vector<std::string> DataReports(const std::string& file) {
  std::vector<std::string> reports;
  for (size_t pos = file.find("Data: "); pos != std::string::npos;
       pos = file.find("Data: ", pos + 1)) {
    reports.push_back(file.substr(pos, file.find("\r\n", pos) - pos));
  }
  return reports;
}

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
