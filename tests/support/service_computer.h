// A simulated computer for end-to-end tests of the service: a family root with its local
// ID, its files in place, a shop with databanks to search, and the programs started on it
// (stopped with SIGTERM when it goes).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/olm_run.h"
#include "support/spawn.h"
#include "support/test_family.h"

namespace olm {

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
  const TestFamily& family() const { return family_; }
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

  // Waits (up to 10 s, then SIGKILL) for the program to end on its own and gives its exit
  // status: for a program that is expected to end, where a SIGTERM could overtake it.
  int Wait(pid_t pid) {
    auto it = std::find(pids_.begin(), pids_.end(), pid);
    if (it == pids_.end()) return -1;
    pids_.erase(it);
    int wstatus = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &wstatus, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
    }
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
inline std::vector<std::string> DataReports(const std::string& file) {
  std::vector<std::string> reports;
  for (size_t pos = file.find("Data: "); pos != std::string::npos;
       pos = file.find("Data: ", pos + 1)) {
    reports.push_back(file.substr(pos, file.find("\r\n", pos) - pos));
  }
  return reports;
}

}  // namespace olm
