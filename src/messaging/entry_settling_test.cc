// The quiet-file rule for the last entry of an interface file: an entry written in one
// piece is taken at once; one that grew since the last look, or lacks its message, waits
// until the file has been quiet, never longer than the bound. Then the take itself, with
// the pieces arriving while it waits, and against a writer process that writes as cmd.
#include "messaging/entry_settling.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/foreign_writer.h"
#include "support/messaging_fixture.h"

namespace olm {
namespace {

constexpr double kQuiet = EntrySettling::kQuietSeconds;

TEST(EntrySettlingTest, LacksMessage) {
  struct {
    const char* text;
    bool lacks;
  } cases[] = {
      {"", true},
      {"  \r\n", true},
      {"SET SOURCE = 10.0.0.2\r\n", true},
      {"set source = 10.0.0.2", true},
      {"SET SOURCE = 10.0.0.2\r\nDoSearch\r\n", false},
      {"hello\r\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EntrySettling::LacksMessage(c.text), c.lacks) << c.text;
}

TEST(EntrySettlingTest, Looks) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  struct Step {
    double advance;  // before the look
    int64_t length;
    bool last, lacks;
    bool wait;  // a wait is asked for
  };
  struct {
    const char* title;
    std::vector<Step> steps;
  } cases[] = {
      {"one piece: at once", {{0, 100, true, false, false}}},
      {"entries below it: at once",
       {{0, 50, true, false, false}, {0.001, 100, false, false, false}}},
      {"grew since the last look: waits, then quiet",
       {{0, 40, true, true, true},
        {0.001, 70, true, false, true},
        {kQuiet, 70, true, false, false}}},
      {"growth after an empty file is a new entry",
       {{0, 0, false, false, false}, {0.001, 70, true, false, false}}},
      {"growth after a long pause is a new entry",
       {{0, 40, true, false, false}, {2, 70, true, false, false}}},
      {"a source header alone waits", {{0, 60, true, true, true}, {kQuiet, 60, true, true, false}}},
      {"still growing: waits again",
       {{0, 40, true, true, true},
        {0.001, 70, true, false, true},
        {0.005, 90, true, false, true},
        {kQuiet, 90, true, false, false}}},
      {"never longer than the bound",
       {{0, 40, true, true, true},
        {0.001, 50, true, true, true},
        {0.009, 60, true, true, true},
        {0.009, 70, true, true, true},
        {EntrySettling::kMostSeconds, 80, true, true, false}}},
  };
  for (const auto& c : cases) {
    EntrySettling settling(env);
    int i = 0;
    for (const Step& s : c.steps) {
      env.Advance(s.advance);
      const double wait = settling.Look("C:\\q.POF", s.length, s.last, s.lacks);
      EXPECT_EQ(wait > 0, s.wait) << c.title << ", step " << i;
      EXPECT_LE(wait, kQuiet) << c.title << ", step " << i;
      ++i;
    }
  }
}

// The pieces of an entry arrive while the take waits: each Sleep appends the next.
class PiecesEnv : public MessagingEnv {
 public:
  using MessagingEnv::MessagingEnv;
  std::vector<std::function<void()>> on_sleep;
  void Sleep(double seconds) override {
    MessagingEnv::Sleep(seconds);
    if (!on_sleep.empty()) {
      auto next = std::move(on_sleep.front());
      on_sleep.erase(on_sleep.begin());
      next();
    }
  }
};

class TakeInPiecesTest : public testing::Test {
 protected:
  TakeInPiecesTest() : env_(family_.Settings()), data_(env_), file_(env_, data_, local_id_) {
    env_.SetVariable("TEMP", "C:\\Temp");
    EXPECT_OK(env_.CreateFolder("C:\\Temp"));
  }
  std::string host() const { return family_.HostPathOf("drive_c/apps/shop.pof"); }
  void Append(const std::string& line) { ASSERT_TRUE(CmdStyleAppend(host(), line, 0)); }

  TestFamily family_;
  PiecesEnv env_;
  Data data_;
  FakeLocalId local_id_;
  File file_;
};

constexpr char kHeader[] = "--- Entry by TLP Default on 07-14-2004 12:30:12";

TEST_F(TakeInPiecesTest, ARequestWrittenLineByLineIsTakenWhole) {
  family_.WriteHostFile("drive_c/apps/shop.pof", "");
  Append(kHeader);
  // The header alone: nothing to take yet.
  File::Taken first = file_.TakeTopEntry("C:\\Apps\\Shop.POF");
  EXPECT_FALSE(first.removed);
  Append("SET SOURCE = 10.0.0.2");
  env_.on_sleep.push_back([&] { Append("DoSearch"); });
  File::Taken taken = file_.TakeTopEntry("C:\\Apps\\Shop.POF");
  EXPECT_TRUE(taken.removed);
  EXPECT_EQ(taken.text, "SET SOURCE = 10.0.0.2\r\nDoSearch\r\n");
  EXPECT_EQ(family_.ReadHostFile("drive_c/apps/shop.pof"), "");
  EXPECT_GT(env_.slept(), 0);
  EXPECT_LE(env_.slept(), EntrySettling::kMostSeconds);
}

TEST_F(TakeInPiecesTest, AnEntryWrittenInOnePieceIsTakenAtOnce) {
  family_.WriteHostFile("drive_c/apps/shop.pof", "");
  for (int i = 0; i < 3; ++i) {
    Append(std::string(kHeader) + "\r\nmessage " + std::to_string(i));
    File::Taken taken = file_.TakeTopEntry("C:\\Apps\\Shop.POF");
    EXPECT_TRUE(taken.removed);
    EXPECT_EQ(taken.text, "message " + std::to_string(i) + "\r\n");
  }
  EXPECT_EQ(env_.slept(), 0);
}

// The real clock (the writer process keeps real time), the test's temporary folder.
class RealClockEnv : private OwnedPosixEnv, public EnvWrapper {
 public:
  explicit RealClockEnv(HostSettings settings)
      : OwnedPosixEnv(std::move(settings)), EnvWrapper(*owned) {}
  std::optional<std::string> GetVariable(std::string_view name) override {
    if (name == "TEMP") return "C:\\Temp";
    return std::nullopt;
  }
};

// A writer process that writes as cmd does, against the take in a loop: every entry,
// whether in one write or in three, is taken whole and once.
TEST(TakeBesideACmdStyleWriterTest, EveryEntryTakenWhole) {
  struct Case {
    const char* title;
    int lines_per_entry;
  };
  for (Case c : {Case{"one write each", 1}, Case{"a request in three writes", 3}}) {
    SCOPED_TRACE(c.title);
    TestFamily family;
    RealClockEnv env(family.Settings());
    Data data(env);
    FakeLocalId local_id;
    File file(env, data, local_id);
    ASSERT_TRUE(env.CreateFolder("C:\\Temp"));
    family.WriteHostFile("drive_c/apps/shop.pof", "");
    ForeignWrites writes;
    writes.host_path = family.HostPathOf("drive_c/apps/shop.pof");
    constexpr int kEntries = 60;
    for (int i = 0; i < kEntries; ++i) {
      const std::string request = "request " + std::to_string(i);
      if (c.lines_per_entry == 1) {
        writes.lines.push_back(std::string(kHeader) + "\r\nSET SOURCE = 10.0.0.2\r\n" + request);
      } else {
        writes.lines.push_back(kHeader);
        writes.lines.push_back("SET SOURCE = 10.0.0.2");
        writes.lines.push_back(request);
      }
    }
    writes.lines_per_group = c.lines_per_entry;
    writes.pause_us = 300;
    writes.gap_us = c.lines_per_entry == 1 ? 200 : 1000;  // echo after echo, about 1 ms
    writes.group_gap_us = 2000;
    pid_t writer = StartForeignWriter(writes);
    std::vector<std::string> got;
    int status = 0;
    bool writing = true;
    for (int idle = 0; writing || idle < 3;) {
      if (writing && ::waitpid(writer, &status, WNOHANG) == writer) writing = false;
      File::Taken taken = file.TakeTopEntry("C:\\Apps\\Shop.POF");
      if (taken.removed) {
        got.push_back(taken.text);
        idle = 0;
      } else if (!writing) {
        ++idle;
      }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    int whole = 0;
    for (int i = 0; i < kEntries; ++i) {
      const std::string want = "SET SOURCE = 10.0.0.2\r\nrequest " + std::to_string(i) + "\r\n";
      whole += static_cast<int>(std::count(got.begin(), got.end(), want));
    }
    EXPECT_EQ(whole, kEntries) << got.size() << " taken";
    EXPECT_EQ(got.size(), static_cast<size_t>(kEntries));
  }
}

}  // namespace
}  // namespace olm
