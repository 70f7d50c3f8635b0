// The registry across processes: olm ensure-running starting a real program that
// registers itself later, a wait ended by SIGTERM, olm mendwell repairing a 60 KB STATUS
// databank, and the size guard of one olm starting the repair as another.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/olm_run.h"

namespace olm {
namespace {

std::string Out(const TestFamily& family, const std::vector<std::string>& args) {
  return RunOlm(family, args).out;
}

class RegistryCliTest : public testing::Test {
 protected:
  RegistryCliTest() {
    status_ = Out(family_, {"status-path"});
    if (!status_.empty()) status_.pop_back();
  }

  // A family program: a shell script at C:\Apps\<name>.sh, recorded as app's path.
  void InstallScript(const std::string& app, const std::string& body) {
    const std::string host = "drive_c/Apps/" + app + ".sh";
    family_.WriteHostFile(host, "#!/bin/sh\n" + body);
    ::chmod(family_.HostPathOf(host).c_str(), 0755);
    Out(family_, {"set", status_, app + " path", "C:\\Apps\\" + app + ".sh"});
  }

  TestFamily family_;
  std::string status_;
};

TEST_F(RegistryCliTest, EnsureRunningWaitsForTheStartedProgramsRegistration) {
  InstallScript("Late", "sleep 1.5\nexec '" OLM_BINARY "' register Late\n");
  CliRun run = RunOlm(family_, {"ensure-running", "Late"});
  EXPECT_EQ(run.status, 0) << run.err;
  // It returned once the registration was there, not before.
  EXPECT_EQ(Out(family_, {"running", "Late"}), "True\n");
  EXPECT_EQ(run.err,
            "olm: waiting for [Late] to report running in the STATUS databank [" + status_ + "]\n");
  // A second call finds it running and starts nothing.
  run = RunOlm(family_, {"ensure-running", "Late"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(RegistryCliTest, RunStartsTheRecordedProgramWithoutWaiting) {
  InstallScript("Maker", "echo made > \"$OLM_ROOT/made\"\n");
  EXPECT_EQ(RunOlm(family_, {"run", "Maker", "6"}).status, 0);
  // The shell makes the file before it writes to it: wait for the line, not the file.
  for (int i = 0; i < 1000 && family_.ReadHostFile("made") != "made\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(family_.ReadHostFile("made"), "made\n");
  EXPECT_EQ(RunOlm(family_, {"run", "Maker", "six"}).status, 2);
}

TEST_F(RegistryCliTest, SigtermEndsAWaitThatWouldNeverEnd) {
  InstallScript("Never", "exit 0\n");
  OlmProcess waiting(family_, {"ensure-running", "Never"});
  // Once it says what it waits for, it is inside the wait.
  for (int i = 0; i < 1000 && waiting.ErrorsSoFar().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGTERM: had it ended the process, the status would be 143.
  waiting.Signal(SIGTERM);
  CliRun run = waiting.Wait(20);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("waiting for [Never] to report running"), std::string::npos);
}

// A 60 KB registry: junk lines, repeated keys, a running application with many entries,
// idle applications with old logins and long information entries.
std::string OversizedStatus() {
  std::string s = "Local ID=10.0.0.7\r\nPulse=750\r\n";
  s += "Busy running=Yes\r\nBusy last login date=01-02-2001\r\nBusy last login time="
       "03:04:05\r\nBusy path=C:\\Busy\\BUSY.EXE\r\n";
  for (int i = 0; i < 40; ++i) {
    s += "Busy Item" + std::to_string(i) + "=" + std::string(200, 'b') + "\r\n";
  }
  for (int a = 0; a < 60; ++a) {
    const std::string app = "Idle" + std::to_string(a);
    s += app + " running=No\r\n" + app + " last login date=05-" + std::to_string(10 + a % 18) +
         "-2003\r\n" + app + " last login time=10:00:00\r\n" + app + " path=C:\\Idle\\" + app +
         ".EXE\r\n" + app + " Notes=" + std::string(400, 'n') + "\r\n";
  }
  while (s.size() < 60000) s += "\r\n   \r\njunk without equals\r\nPulse=1\r\n";
  return s;
}

TEST_F(RegistryCliTest, MendwellBringsSixtyKilobytesUnderTheLimit) {
  const std::string host = "drive_c/OLM/olm/STATUS";
  const std::string before = OversizedStatus();
  family_.WriteHostFile(host, before);
  ASSERT_GE(before.size(), 60000u);

  CliRun run = RunOlm(family_, {"--log", "status", "mendwell"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string after = family_.ReadHostFile(host);
  EXPECT_LT(after.size(), 51200u);
  // Room under the guard's 30720 bytes, so the logins that follow do not take the
  // registry straight back over it.
  EXPECT_LE(after.size(), 24576u);

  // Every entry of the running application, the local ID and the pulse, as read before.
  EXPECT_EQ(Out(family_, {"local-id"}), "10.0.0.7\n");
  EXPECT_EQ(Out(family_, {"query", status_, "Pulse"}), "750\n");
  for (int i = 0; i < 40; ++i) {
    EXPECT_NE(after.find("Busy Item" + std::to_string(i) + "=" + std::string(200, 'b') + "\r\n"),
              std::string::npos);
  }
  EXPECT_EQ(Out(family_, {"run-time", "Busy"}), "03:04:05\n");
  EXPECT_EQ(Out(family_, {"run-path", "Busy"}), "C:\\Busy\\BUSY.EXE\n");
  EXPECT_EQ(Out(family_, {"running", "Busy"}), "True\n");
  // The repair program registered, recorded how to start it, and unregistered.
  EXPECT_EQ(Out(family_, {"running", "Mendwell"}), "False\n");
  EXPECT_EQ(Out(family_, {"run-path", "Mendwell"}), "C:\\OLM\\olm\\olm.EXE mendwell\n");
  // The oldest idle applications lost their entries first; junk and repeats are gone.
  EXPECT_EQ(after.find("junk"), std::string::npos);
  EXPECT_EQ(after.find("Pulse=1\r\n"), std::string::npos);
  // Login stamps of idle applications went first, then their information, oldest login
  // first (Idle0 logged in on 05-10-2003, Idle17 on 05-27-2003); their paths stay.
  EXPECT_EQ(Out(family_, {"run-date", "Idle17"}), "\n");
  EXPECT_EQ(Out(family_, {"info", "Idle0", "Notes"}), "\n");
  EXPECT_EQ(Out(family_, {"info", "Idle17", "Notes"}), std::string(400, 'n') + "\n");
  EXPECT_EQ(Out(family_, {"installed", "Idle0"}), "True\n");
  const std::string log = family_.ReadHostFile("drive_c/OLM/olm/STATUS.log");
  EXPECT_NE(log.find("| Repaired STATUS databank [" + status_ + "]: "), std::string::npos);
}

TEST_F(RegistryCliTest, SizeGuardStartsTheRepairAndWaitsForIt) {
  const std::string host = "drive_c/OLM/olm/STATUS";
  std::string status = OversizedStatus();
  // Mendwell is installed as this very olm, given by its host path on drive Z.
  std::string binary = "Z:" + std::string(OLM_BINARY);
  std::replace(binary.begin(), binary.end(), '/', '\\');
  status += "Mendwell path=" + binary + " mendwell\r\nMendwell running=No\r\n";
  family_.WriteHostFile(host, status);

  CliRun run = RunOlm(family_, {"--log", "status", "pulse"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "750\n");
  EXPECT_NE(run.err.find("olm: OLM STATUS subsystem\nThe STATUS databank size has been "
                         "determined to be too big (over 30k)"),
            std::string::npos)
      << run.err;
  EXPECT_LT(family_.ReadHostFile(host).size(), 51200u);
  const std::string log = family_.ReadHostFile("drive_c/OLM/olm/STATUS.log");
  EXPECT_NE(log.find("| Problem. Starting Mendwell program.\r\n"), std::string::npos);
  EXPECT_NE(log.find("| Mendwell program finnished.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace olm
