// The service killed at random moments (SIGKILL, no chance to clean up) while it takes
// requests from its interface file and answers them, and started again: every request is
// answered in the end (none lost), no request is garbled, a request is answered twice at
// most once per kill, and once the queue is empty and the service has stopped cleanly no
// companion of the interface file, no journal and no temporary file is left.
// OLM_STRESS_RUNS sets the kills (a short run by default); the test prints "kill test
// trawlix: runs R kills K lost L doubled D torn T left F" for scripts/stress.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "databank/data.h"
#include "messaging/file.h"
#include "support/messaging_fixture.h"
#include "support/olm_run.h"
#include "support/service_computer.h"

namespace olm {
namespace {

constexpr char kInterface[] = "C:\\OLM\\trawlix\\Trawlix.interface.POF";
constexpr char kDataVars[] = "C:\\OLM\\DataVars";
constexpr char kLocalId[] = "10.0.0.1";
constexpr int kMatchesPerBank = 3;
constexpr int kRequestsPerRound = 3;
// Generous: under the sanitizers every process is many times slower.
constexpr double kWaitSeconds = 120;

int Runs(int short_run) {
  const char* value = std::getenv("OLM_STRESS_RUNS");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : short_run;
}

// Request n searches a databank of its own, so each answer tells whose it is.
std::string Bank(int n) {
  return "C:\\Shop\\Bank" + std::to_string(n);
}
std::string Completed(int n) {
  return Bank(n) + " searching completed";
}
std::string ResultKey(int n) {
  return Bank(n) + " search result";
}
std::string MatchKey(int n, int m) {
  return "b" + std::to_string(n) + "m" + std::to_string(m);
}
// Enough hay that a scan and its reports take a while; the needles spread through it.
std::string BankText(int n) {
  std::string text;
  for (int line = 0; line < 600; ++line) {
    if (line % 200 == 100) {
      text += MatchKey(n, line / 200) + "=a needle in the hay\r\n";
    } else {
      text += "hay" + std::to_string(line) + "=straw and chaff, nothing else\r\n";
    }
  }
  return text;
}

class ServiceKilled : public testing::Test {
 protected:
  ServiceKilled() : env_(alpha_.family().Settings()), data_(env_) {
    env_.SetVariable("TEMP", "C:\\Temp");
  }

  // Starts the service and waits until it serves (its run lock taken, its queue watched).
  pid_t StartService() {
    const pid_t pid = alpha_.Start(TRAWLIX_BINARY, {"--headless"}, "trawlix.out");
    EXPECT_TRUE(Computer::WaitFor(
        [&] { return alpha_.Output("trawlix.out").find("serving") != std::string::npos; },
        kWaitSeconds))
        << alpha_.Output("trawlix.out");
    return pid;
  }

  // A local request, written by olm as olm search writes it: the source header names
  // this computer.
  std::unique_ptr<OlmProcess> Request(int n) {
    return std::make_unique<OlmProcess>(
        alpha_.family(), std::vector<std::string>{"entry", "write", kInterface,
                                                  "SET SOURCE = " + std::string(kLocalId) + "\r\n" +
                                                      Bank(n) + ", NEEDLE"});
  }

  // With the service stopped: each answer that reads Yes is counted and marked, so that
  // an answer given again after a restart is seen.
  void CountAnswers(std::vector<int>* answered) {
    for (size_t n = 0; n < answered->size(); ++n) {
      if (data_.Query(kDataVars, Completed(static_cast<int>(n))) != "Yes") continue;
      ++(*answered)[n];
      data_.Set(kDataVars, Completed(static_cast<int>(n)), "Counted");
    }
  }

  bool Answered(const std::vector<int>& answered, int n) {
    return answered[static_cast<size_t>(n)] > 0 || data_.Query(kDataVars, Completed(n)) == "Yes";
  }

  // Whether any of the first `written` requests is not answered yet.
  bool Waiting(const std::vector<int>& answered, int written) {
    for (int n = 0; n < written; ++n) {
      if (!Answered(answered, n)) return true;
    }
    return false;
  }

  // Garbled requests and answers: a completion key of no request of ours, one not
  // "Counted", and a result list other than the request's needles.
  int Torn(int requests) {
    std::set<std::string> ours;
    for (int n = 0; n < requests; ++n) ours.insert(Completed(n));
    int torn = 0;
    const std::string vars = alpha_.Read("OLM/DataVars");
    const std::string marker = " searching completed=";
    for (size_t pos = vars.find(marker); pos != std::string::npos;
         pos = vars.find(marker, pos + 1)) {
      const size_t start = vars.rfind("\r\n", pos);
      const size_t key_start = start == std::string::npos ? 0 : start + 2;
      const std::string key = vars.substr(key_start, pos + marker.size() - 1 - key_start);
      const size_t end = vars.find("\r\n", pos);
      const std::string value = vars.substr(pos + marker.size(), end - pos - marker.size());
      if (ours.count(key) == 0 || value != "Counted") {
        ++torn;
        ADD_FAILURE() << "unexpected answer " << key << "=" << value;
      }
    }
    for (int n = 0; n < requests; ++n) {
      for (int m = 0; m <= kMatchesPerBank; ++m) {
        const std::string want = m < kMatchesPerBank ? MatchKey(n, m) : "";
        const std::string got = data_.Query(kDataVars, ResultKey(n) + std::to_string(m + 1));
        if (got == want) continue;
        ++torn;
        ADD_FAILURE() << ResultKey(n) << m + 1 << " is \"" << got << "\", not \"" << want << "\"";
      }
    }
    return torn;
  }

  // What a clean end must not leave: companions of the interface file, journals and
  // replacements of the data-variables databank, temporary files (swap links and
  // swap files).
  int FilesLeft() {
    int left = 0;
    for (const char* companion :
         {".~taken", ".~entries", ".~taking", ".~swap", ".~new", ".~append"}) {
      if (!env_.FileExists(std::string(kInterface) + companion)) continue;
      ++left;
      ADD_FAILURE() << "left: " << kInterface << companion;
    }
    for (const char* companion : {".~journal", ".~new"}) {
      if (!env_.FileExists(std::string(kDataVars) + companion)) continue;
      ++left;
      ADD_FAILURE() << "left: " << kDataVars << companion;
    }
    for (const auto& entry : std::filesystem::directory_iterator(env_.HostPath("C:\\Temp"))) {
      if (entry.path().filename() == ".keep") continue;
      ++left;
      ADD_FAILURE() << "left: " << entry.path();
    }
    return left;
  }

  Computer alpha_{kLocalId};
  MessagingEnv env_;
  Data data_;
};

TEST_F(ServiceKilled, AnswersEveryRequest) {
  const int kills_wanted = Runs(10);
  // The last request is written after the last start: once it is answered, everything
  // queued before it (a request handed out again first of all) has been answered.
  const int requests = kRequestsPerRound * kills_wanted + 1;
  for (int n = 0; n < requests; ++n) alpha_.Write("Shop/Bank" + std::to_string(n), BankText(n));

  std::mt19937 random(20);
  std::vector<int> answered(static_cast<size_t>(requests), 0);
  int runs = 0, kills = 0, busy = 0, written = 0, refused = 0;
  useconds_t latest = 20000;  // the latest moment of a kill after the requests are written
  auto write = [&](int count) {
    std::vector<std::unique_ptr<OlmProcess>> writers;
    for (int i = 0; i < count && written < requests; ++i) writers.push_back(Request(written++));
    return writers;
  };
  auto wait_writers = [&](std::vector<std::unique_ptr<OlmProcess>>& writers) {
    for (auto& writer : writers) {
      CliRun r = writer->Wait(kWaitSeconds);
      if (r.status == 0) continue;
      ++refused;
      ADD_FAILURE() << "entry write: " << r.status << " " << r.err;
    }
  };

  while (kills < kills_wanted) {
    const pid_t trawlix = StartService();
    ++runs;
    // Requests appended while the service takes and answers the ones before them.
    std::vector<std::unique_ptr<OlmProcess>> writers = write(kRequestsPerRound);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, latest)(random));
    // Kills where every request was answered already are the cases least worth having:
    // the moment is moved earlier until most kills find requests waiting, whatever the
    // speed of this machine.
    const bool waiting = Waiting(answered, written);
    ::kill(trawlix, SIGKILL);
    busy += waiting;
    latest = waiting ? std::min<useconds_t>(latest * 5 / 4, 200000)
                     : std::max<useconds_t>(latest * 2 / 3, 1000);
    if (alpha_.Stop(trawlix) == 128 + SIGKILL) ++kills;
    wait_writers(writers);
    CountAnswers(&answered);
  }

  // A last life without kills: it answers what is queued and stops cleanly.
  const pid_t trawlix = StartService();
  ++runs;
  std::vector<std::unique_ptr<OlmProcess>> writers = write(requests - written);
  wait_writers(writers);
  const bool drained =
      Computer::WaitFor([&] { return Answered(answered, requests - 1); }, kWaitSeconds);
  EXPECT_TRUE(drained) << alpha_.Output("trawlix.out");
  EXPECT_EQ(alpha_.Stop(trawlix), 0) << alpha_.Output("trawlix.out");
  CountAnswers(&answered);

  int lost = 0, doubled = 0;
  for (int n = 0; n < requests; ++n) {
    const int times = answered[static_cast<size_t>(n)];
    if (times == 0) {
      ++lost;
      ADD_FAILURE() << "request " << n << " was never answered";
    }
    if (times > 1) doubled += times - 1;
  }
  EXPECT_EQ(alpha_.Read("OLM/trawlix/Trawlix.interface.POF"), "");
  const int torn = Torn(requests);
  const int left = FilesLeft();
  std::printf(
      "kill test trawlix: runs %d kills %d lost %d doubled %d torn %d left %d (%d kills with "
      "requests waiting)\n",
      runs, kills, lost, doubled, torn, left, busy);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_LE(doubled, kills);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace olm
