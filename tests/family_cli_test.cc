// olm init and olm status through the real programs: a family made from nothing that
// trawlix serves and olm search finds in, with no other step; a root that holds a family
// is never overwritten; status (read as JSON) tells the programs, stale flags and queues.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/olm_run.h"
#include "support/spawn.h"
#include "support/test_family.h"
#include "tools/command_table.h"

namespace olm {
namespace {

// A root that does not exist yet, inside a throw-away folder.
class FamilyCliTest : public testing::Test {
 protected:
  // Every command runs with OLM_ROOT set to root_, which does not exist until init makes it.
  CliRun Olm(const std::vector<std::string>& args) {
    return RunOlmWith(family_, {"OLM_ROOT=" + root_}, args);
  }
  // Runs status --json and parses its standard output. A non-zero exit is recorded with the error
  // text but does not stop the test.
  nlohmann::json Status() {
    CliRun run = Olm({"status", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  }
  // Returns a pointer to the first item of list whose "name" equals name, or nullptr. The pointer
  // is valid only while list lives.
  const nlohmann::json* Find(const nlohmann::json& list, const std::string& name) {
    for (const auto& item : list) {
      if (item["name"] == name) return &item;
    }
    return nullptr;
  }

  TestFamily family_;
  // Derived from family_, so it must stay declared after family_.
  const std::string root_ = family_.root() + "/new-family";
};

TEST_F(FamilyCliTest, InitMakesAFamilyThatTrawlixServes) {
  CliRun init = Olm({"init", "--local-id", "10.0.0.9"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(init.out, "made a family at " + root_ +
                          "/drive_c for computer 10.0.0.9; start the service with trawlix\n");
  ASSERT_EQ(Olm({"set", "C:\\Prices", "Apple", "1.20"}).status, 0);

  // Headless, so the service needs no display; its output goes to trawlix.out in the family
  // folder.
  const pid_t trawlix = SpawnProcess({TRAWLIX_BINARY, "--headless"}, {"OLM_ROOT=" + root_},
                                     SpawnStreams(family_.HostPathOf("trawlix.out")));
  ASSERT_GT(trawlix, 0);
  // Polls olm running Trawlix every 20 ms until it succeeds or 10 s pass, about 500 tries at most.
  // On timeout the loop just ends, and the search below fails instead.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Olm({"running", "Trawlix"}).status != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  CliRun found = Olm({"search", "C:\\Prices", "apple"});
  EXPECT_EQ(found.status, 0) << found.err;
  // The search for "apple" answers with the key as stored, "Apple".
  EXPECT_EQ(found.out, "Apple\n");

  const nlohmann::json status = Status();
  EXPECT_EQ(status["local_id"], "10.0.0.9");
  EXPECT_EQ(status["pulse"], "1000");
  EXPECT_EQ(status["root"], root_ + "/drive_c");
  const nlohmann::json* service = Find(status["programs"], "Trawlix");
  ASSERT_NE(service, nullptr) << status.dump();
  EXPECT_EQ((*service)["running"], true);
  EXPECT_EQ((*service)["stale"], false);
  EXPECT_EQ((*service)["path"], "C:\\OLM\\trawlix\\trawlix.EXE");
  ASSERT_NE(Find(status["queues"], "Trawlix interface"), nullptr) << status.dump();
  // The JSON holds null under broker.
  EXPECT_EQ(status["broker"], nullptr);

  ::kill(trawlix, SIGTERM);
  int wstatus = 0;
  ::waitpid(trawlix, &wstatus, 0);
  EXPECT_EQ(ExitStatus(wstatus), 0);
  EXPECT_EQ((*Find(Status()["programs"], "Trawlix"))["running"], false);
}

TEST_F(FamilyCliTest, InitRefusesARootThatHoldsAFamily) {
  ASSERT_EQ(Olm({"init"}).status, 0);
  const std::string fileloc = family_.ReadHostFile("new-family/drive_c/FileLoc");
  const std::string status = family_.ReadHostFile("new-family/drive_c/OLM/STATUS");
  // A second init, even with another id, fails with kFamilyExistsStatus and leaves FileLoc and
  // STATUS byte for byte as they were.
  CliRun again = Olm({"init", "--local-id", "10.9.9.9"});
  EXPECT_EQ(again.status, kFamilyExistsStatus);
  EXPECT_EQ(again.err, "olm: init: a family is here already (" + root_ +
                           "/drive_c/FileLoc exists); nothing changed\n");
  EXPECT_EQ(family_.ReadHostFile("new-family/drive_c/FileLoc"), fileloc);
  EXPECT_EQ(family_.ReadHostFile("new-family/drive_c/OLM/STATUS"), status);
  EXPECT_EQ(Status()["local_id"], "127.0.0.1");
  // An id containing '=' is a usage error, checked as well in a root that already holds a family.
  EXPECT_EQ(Olm({"init", "--local-id", "a=b"}).status, kUsageStatus);
}

// Status tells a true flag from a stale one and how deep each queue is.
TEST_F(FamilyCliTest, StatusTellsStaleFlagsAndQueueDepths) {
  // Before init, status fails with kNotSetUpStatus and points to olm init.
  CliRun none = Olm({"status"});
  EXPECT_EQ(none.status, kNotSetUpStatus);
  EXPECT_NE(none.err.find("olm init makes a family"), std::string::npos) << none.err;

  ASSERT_EQ(Olm({"init", "--local-id", "10.0.0.1"}).status, 0);
  // Keeper has no lock file, so its flag cannot be checked: it reads as running, not stale, state
  // "running (unverified)".
  ASSERT_EQ(Olm({"register", "Keeper"}).status, 0);  // a program that keeps no lock
  ASSERT_EQ(Olm({"register", "Trawlix"}).status, 0);
  // An empty lock file that no process holds makes Trawlix's Yes flag stale.
  family_.WriteHostFile("new-family/drive_c/OLM/Trawlix.running.lock", "");  // nobody holds it
  // Both sends land in the OLMC PO Input queue: 2 entries, whose byte count equals the size of
  // input.POF.
  ASSERT_EQ(Olm({"send", "10.0.0.2", "Trawlix: Shop, apple"}).status, 0);
  ASSERT_EQ(Olm({"send", "10.0.0.2", "Trawlix: Shop, pear"}).status, 0);

  const nlohmann::json status = Status();
  const nlohmann::json* keeper = Find(status["programs"], "Keeper");
  ASSERT_NE(keeper, nullptr) << status.dump();
  EXPECT_EQ((*keeper)["running"], true);
  EXPECT_EQ((*keeper)["stale"], false);
  EXPECT_EQ((*keeper)["state"], "running (unverified)");
  const nlohmann::json* service = Find(status["programs"], "Trawlix");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ((*service)["stale"], true);
  const nlohmann::json* input = Find(status["queues"], "OLMC PO Input");
  ASSERT_NE(input, nullptr) << status.dump();
  EXPECT_EQ((*input)["entries"], 2);
  EXPECT_EQ((*input)["bytes"],
            family_.ReadHostFile("new-family/drive_c/OLM/postoffice/input.POF").size());

  // The text form pads names into a column, as the exact spacing in these lines shows.
  CliRun text = Olm({"status"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("  Trawlix            stale (flag Yes, but its process is gone)"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  OLMC PO Input      2 entries, "), std::string::npos) << text.out;
}

}  // namespace
}  // namespace olm
