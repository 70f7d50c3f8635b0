// Interface files shared by processes: writers appending while the owner drains the file
// (every entry received once, whole, each writer's entries in order), and a drainer
// killed at random moments (nothing lost; only the entry being taken at a kill is read
// again). OLM_STRESS_ENTRIES sets the entries per writer (a short run by default).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/expect_ok.h"
#include "support/messaging_fixture.h"

namespace olm {
namespace {

constexpr char kInbox[] = "C:\\Apps\\Trawlix.POF";
constexpr int kWriters = 4;

int EntriesPerWriter(int short_run) {
  const char* value = std::getenv("OLM_STRESS_ENTRIES");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : short_run;
}

// Entry j of writer w: several lines, every third one with a source header, lengths that
// vary. What ReceiveMessage gives back for it is Expected().
struct Message {
  int writer = 0, number = 0;
  bool sourced() const { return number % 3 == 0; }
  std::string Body() const {
    std::string body = "w" + std::to_string(writer) + " n" + std::to_string(number) +
                       "\r\nsecond line " + std::string(number % 40, 'x') + "\r\nthird line";
    return body;
  }
  std::string Text() const {
    return sourced() ? "SET SOURCE = 1.0.0." + std::to_string(writer) + "\r\n" + Body() : Body();
  }
  std::string Source() const { return sourced() ? "1.0.0." + std::to_string(writer) : "0.0.0.0"; }
  std::string Expected() const { return sourced() ? Body() : Body() + "\r\n"; }
};

// "w<writer> n<number>" at the start of a received message.
bool Identify(const std::string& message, Message* m) {
  return std::sscanf(message.c_str(), "w%d n%d", &m->writer, &m->number) == 2;
}

using Process = MessagingProcess;

void Prepare(const TestFamily& family) {
  Process p(family);
  EXPECT_OK(p.env.CreateFolder("C:\\Apps"));
  EXPECT_OK(p.env.CreateFolder("C:\\Temp"));
  p.data.Set("C:\\FileLoc", "Trawlix interface", kInbox);
}

pid_t StartWriter(const TestFamily& family, int writer, int count) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  {
    Process p(family);
    for (int j = 0; j < count; ++j) EXPECT_OK(p.file.WriteEntry(kInbox, Message{writer, j}.Text()));
  }
  ::_exit(0);
}

// What the drainer took, in the order it took it.
struct Received {
  std::vector<std::pair<std::string, std::string>> messages;  // source, text
};

// Checks that every message was taken at most once and whole, each writer's in order;
// returns how many of each writer's were seen.
std::map<int, int> Check(const Received& received) {
  std::map<int, int> next;  // writer: the number expected next
  std::map<int, int> seen;
  for (const auto& [source, text] : received.messages) {
    Message m;
    if (!Identify(text, &m)) {
      ADD_FAILURE() << "torn or foreign message: [" << text << "]";
      continue;
    }
    EXPECT_EQ(text, m.Expected());
    EXPECT_EQ(source, m.Source());
    EXPECT_GE(m.number, next[m.writer]) << "writer " << m.writer << " out of order or twice";
    next[m.writer] = m.number + 1;
    ++seen[m.writer];
  }
  return seen;
}

TEST(MessagingStressTest, WritersAndADrainerLoseNothing) {
  TestFamily family;
  Prepare(family);
  const int count = EntriesPerWriter(150);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) writers.push_back(StartWriter(family, w, count));

  Process drainer(family);
  Received received;
  int writers_left = kWriters;
  while (true) {
    std::string message = drainer.io.ReceiveMessage("Trawlix", 0);
    if (!message.empty()) {
      received.messages.emplace_back(drainer.io.current_source(), message);
      continue;
    }
    if (writers_left == 0) break;
    // Each writer is waited for once; after the last, one more pass empties the file.
    int status = 0;
    for (pid_t& pid : writers) {
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid = 0;
        --writers_left;
      }
    }
  }
  std::map<int, int> seen = Check(received);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w], count) << "writer " << w;
  EXPECT_EQ(drainer.file.ReadEntry(kInbox), "");
}

// A drainer that takes messages until the file is empty, with the interface-file log on
// in an application folder of its own: each entry read is logged before it is taken out.
pid_t StartDrainer(const TestFamily& family, int run) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  {
    HostSettings settings = family.Settings();
    settings.appdir = "C:\\OLM\\drainer" + std::to_string(run);
    MessagingEnv env(settings);
    env.SetVariable("TEMP", "C:\\Temp");
    Data data(env);
    FakeLocalId local_id;
    File file(env, data, local_id);
    IO io(env, data, file, local_id);
    file.StartInterfaceLog(false);
    // Each message takes a moment to handle, while it is in hand.
    while (!io.ReceiveMessage("Trawlix", 0).empty()) ::usleep(300);
    file.FinishAllTaken();  // the clean end
  }
  ::_exit(0);
}

// The entries that the logs of the drainers say were read, in the order they were read.
std::vector<std::string> ReadInLogs(const TestFamily& family, int runs) {
  const std::string marker = "| Read (" + std::string(kInbox) + ", 1): [";
  std::vector<std::string> read;
  for (int run = 0; run < runs; ++run) {
    std::string log =
        family.ReadHostFile("drive_c/OLM/drainer" + std::to_string(run) + "/TLP_use.log");
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at)) {
      at += marker.size();
      size_t end = log.find("]\r\n", at);
      if (end == std::string::npos) break;
      read.push_back(log.substr(at, end - at));
    }
  }
  return read;
}

// Every entry is in the file or was read by a drainer; an entry read again is the one the
// previous drainer was taking when it was killed, read again straight after.
TEST(MessagingStressTest, DrainerKilledAtRandomLosesAndDoublesNothing) {
  constexpr int kMaxKilledDrainers = 400;
  TestFamily family;
  Prepare(family);
  const int count = EntriesPerWriter(150);
  {
    Process filler(family);
    for (int j = 0; j < count; ++j) EXPECT_OK(filler.file.WriteEntry(kInbox, Message{0, j}.Text()));
  }
  std::mt19937 random(12345);
  int kills = 0, runs = 0;
  Process look(family);
  while (look.env.FileExists(File::TakenPath(kInbox)) || look.file.ReadEntry(kInbox) != "") {
    pid_t pid = StartDrainer(family, runs++);
    // Past a bound the drainer is let finish: a slow build (the sanitizers) may take no
    // entry within the kill delay, and the test must still end.
    if (runs <= kMaxKilledDrainers) {
      ::usleep(std::uniform_int_distribution<int>(0, 3000)(random));
      if (::kill(pid, SIGKILL) == 0) ++kills;
    }
    ::waitpid(pid, nullptr, 0);
  }
  std::vector<std::string> read = ReadInLogs(family, runs);
  int next = 0, doubled = 0;
  for (size_t i = 0; i < read.size(); ++i) {
    if (i > 0 && read[i] == read[i - 1]) {
      ++doubled;
      continue;
    }
    Message m{0, next++};
    EXPECT_EQ(read[i], m.Text() + "\r\n") << "entry " << i;
  }
  EXPECT_EQ(next, count);  // every entry was read: none lost
  EXPECT_LE(doubled, kills);
  std::printf("%d entries, %d kills, %d read twice\n", count, kills, doubled);
  EXPECT_GT(kills, 10);
  // Nothing is left behind that a later call does not clean up: after one more take (on
  // the empty file), no replacement, companion, note or swap link.
  EXPECT_FALSE(look.file.TakeTopEntry(kInbox).found);
  for (const char* companion : {".~new", ".~taken", ".~entries", ".~taking", ".~swap"}) {
    EXPECT_FALSE(look.env.FileExists(std::string(kInbox) + companion)) << companion;
  }
  EXPECT_TRUE(std::filesystem::is_empty(look.env.HostPath("C:\\Temp"))) << "swap links left";
}

}  // namespace
}  // namespace olm
