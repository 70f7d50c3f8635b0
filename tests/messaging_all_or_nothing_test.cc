// The message path loses nothing when a call under it fails: each call that WriteEntry
// and the take make fails once, and afterwards every message is in the interface file
// exactly once (or was handed out exactly once), the file reads as whole entries, and a
// write that did not land said so, to its caller and in the File log. Another program's
// entry that lands in the middle of a take (appended without our lock, as the family's
// other programs append) is never lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/taken_format.h"
#include "support/expect_ok.h"
#include "support/fake_local_id.h"
#include "support/fault_env.h"
#include "support/messaging_fixture.h"
#include "support/test_family.h"

namespace olm {
namespace {

constexpr char kInbox[] = "C:\\Apps\\Shop.POF";
constexpr char kForeign[] = "--- Entry by TLP Default on 07-14-2004 12:30:12\r\nforeign\r\n";

using Op = FaultEnv::Op;

// Every call of the host layer that the message path makes and that can fail.
constexpr std::initializer_list<Op> kMessageCalls = {
    Op::kRead,   Op::kAppend, Op::kAppendLocked, Op::kWriteNew, Op::kRandomWrite, Op::kTruncate,
    Op::kRename, Op::kDelete, Op::kLink,         Op::kLockFile, Op::kCreateFolder};

// A family with a temporary folder, the interface file, and a File over a FaultEnv.
struct Family {
  Family() {
    clock.SetVariable("TEMP", "C:\\Temp");
    EXPECT_OK(clock.CreateFolder("C:\\Temp"));
    EXPECT_OK(clock.CreateFolder("C:\\Apps"));
    file.StartInterfaceLog(/*keep_previous=*/false);
    file.InitInterfaceFiles();
  }

  // The texts of the file's entries, top first, as a reader of ours takes them, with the
  // file left as it was.
  std::vector<std::string> Entries() { return EntryTexts(clock, kInbox); }
  // The messages not yet done, in the order they come: the taken ones from the cursor on
  // (the one in hand first), then the interface file's.
  std::vector<std::string> Waiting() {
    std::vector<std::string> texts;
    std::string bytes;
    TakenHeader header;
    std::string entries;
    if (clock.ReadFile(File::TakenPath(kInbox), &bytes).ok() && ParseTakenHeader(bytes, &header) &&
        clock.ReadFile(File::TakenEntriesPath(kInbox), &entries).ok()) {
      std::string_view rest = std::string_view(entries).substr(header.cursor);
      while (!rest.empty()) {
        TopEntry top = ScanTopEntry(rest);
        if (!top.text.empty()) texts.push_back(top.text);
        if (!top.has_rest) break;
        rest.remove_prefix(top.rest);
      }
    }
    for (std::string& text : Entries()) texts.push_back(std::move(text));
    return texts;
  }
  std::vector<std::string> LogMessages() {
    return LogMessagesIn(ReadFamilyFile(clock, clock.ApplicationFolder() + "\\TLP_use.log"));
  }

  bool foreign_landed = false;  // another program's entry was appended
  TestFamily family;
  MessagingEnv clock{family.Settings()};
  FaultEnv env{clock};
  Data data{env};
  FakeLocalId local_id;
  File file{env, data, local_id};
};

bool Logged(const std::vector<std::string>& log, std::string_view part) {
  for (const std::string& line : log) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

int CallsOf(FaultEnv& env) {
  return env.calls_of(kMessageCalls);
}

// Each call of WriteEntry failing once, whole or after half its bytes (a disk that
// fills up in the middle of the write), for a small entry and one that spans pages of
// the file (written with a journal).
TEST(MessagingAllOrNothing, WriteEntryFailingAtEachCallLandsWholeOrSaysSo) {
  struct Case {
    const char* name;
    size_t size;
    FaultEnv::Part part;
  };
  const Case cases[] = {{"small, nothing written", 6, FaultEnv::Part::kNothing},
                        {"small, half written", 6, FaultEnv::Part::kHalf},
                        {"9 KB, nothing written", 9000, FaultEnv::Part::kNothing},
                        {"9 KB, half written", 9000, FaultEnv::Part::kHalf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string second(c.size, 's');
    int calls = 0;
    {
      Family f;
      EXPECT_OK(f.file.WriteEntry(kInbox, "first"));
      const int before = CallsOf(f.env);
      EXPECT_OK(f.file.WriteEntry(kInbox, second));
      calls = CallsOf(f.env) - before;
    }
    ASSERT_GT(calls, 0);
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls));
      Family f;
      EXPECT_OK(f.file.WriteEntry(kInbox, "first"));
      f.env.FailNthOf(kMessageCalls, n, ENOSPC, c.part);
      const Status written = f.file.WriteEntry(kInbox, second);
      if (written.ok()) {
        EXPECT_EQ(f.Entries(), (std::vector<std::string>{"first\r\n", second + "\r\n"}));
        continue;
      }
      EXPECT_EQ(f.Entries(), std::vector<std::string>{"first\r\n"});
      EXPECT_TRUE(Logged(f.LogMessages(), "Could not write down (" + std::string(kInbox)))
          << "a lost message leaves no trace in the File log";
      // The next write is its own entry.
      EXPECT_OK(f.file.WriteEntry(kInbox, "third"));
      EXPECT_EQ(f.Entries(), (std::vector<std::string>{"first\r\n", "third\r\n"}));
    }
  }
}

// A writer that died in the middle of a journaled write: the part of its entry that
// landed is taken out by the next taker (and by the next writer that needs a journal
// itself), and the entries appended after it, by another program and by us, stay, each
// its own message.
TEST(MessagingAllOrNothing, DeadWritersPartIsTakenOut) {
  const std::string big(9000, 'c');
  for (int round = 0; round < 4; ++round) {
    const bool next_is_big = round % 2 == 1;
    // Half the dead writer's entry landed, or none of it (killed before its write).
    const bool half_landed = round < 2;
    SCOPED_TRACE(std::string(next_is_big ? "next write journaled" : "next write small") +
                 (half_landed ? ", half landed" : ", nothing landed"));
    Family f;
    EXPECT_OK(f.file.WriteEntry(kInbox, "first"));
    // The dead writer: its journal was made, then half its entry landed, then nothing.
    auto info = f.clock.Stat(kInbox);
    ASSERT_TRUE(info);
    const std::string entry =
        "--- Entry by TLP Default on 07-14-2004 12:30:12\r\n" + std::string(9000, 'b') + "\r\n";
    EXPECT_OK(f.clock.WriteNewFile(std::string(kInbox) + ".~append",
                                   "OLM entry journal\r\n" + std::to_string(info->stamp.device) +
                                       " " + std::to_string(info->stamp.inode) + " " +
                                       std::to_string(info->length) + " " +
                                       std::to_string(entry.size()) + "\r\n" + entry));
    if (half_landed) EXPECT_OK(f.clock.AppendFile(kInbox, entry.substr(0, entry.size() / 2)));
    // Another program appends after the half entry, then a writer of ours (whose header
    // begins as the dead writer's did).
    EXPECT_OK(f.clock.AppendFile(kInbox, kForeign));
    const std::string third = next_is_big ? big : "third";
    EXPECT_OK(f.file.WriteEntry(kInbox, third));
    if (next_is_big) {
      EXPECT_EQ(f.Entries(), (std::vector<std::string>{"first\r\n", "foreign\r\n", big + "\r\n"}));
    }
    std::vector<std::string> taken;
    for (File::Taken t = f.file.TakeTopEntry(kInbox); t.removed; t = f.file.TakeTopEntry(kInbox))
      taken.push_back(t.text);
    EXPECT_EQ(taken, (std::vector<std::string>{"first\r\n", "foreign\r\n", third + "\r\n"}));
    EXPECT_FALSE(f.clock.FileExists(std::string(kInbox) + ".~append"));
  }
}

// The take, failing at each of its calls, while another program appends an entry to the
// interface file just before the take's first rename.
TEST(MessagingAllOrNothing, TakeFailingAtEachCallLosesNoEntryOfAnyWriter) {
  auto arrange = [](Family& f) {
    EXPECT_OK(f.file.WriteEntry(kInbox, "one"));
    EXPECT_OK(f.file.WriteEntry(kInbox, "two"));
    // The foreign write goes straight to the host layer: no lock, no fault.
    f.env.BeforeNext(Op::kRename, [&f] {
      f.foreign_landed = true;
      EXPECT_OK(f.clock.AppendFile(kInbox, kForeign));
    });
  };
  int calls = 0;
  {
    Family f;
    arrange(f);
    const int before = CallsOf(f.env);
    File::Taken taken = f.file.TakeTopEntry(kInbox);
    calls = CallsOf(f.env) - before;
    ASSERT_TRUE(taken.removed) << taken.why;
    f.file.FinishAllTaken();
    ASSERT_EQ(f.Waiting(), (std::vector<std::string>{"two\r\n", "foreign\r\n"}));
  }
  ASSERT_GT(calls, 0);
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls));
    Family f;
    arrange(f);
    f.env.FailNthOf(kMessageCalls, n, ENOSPC);
    File::Taken taken = f.file.TakeTopEntry(kInbox);
    f.env.FailNthOf({}, 0, 0);  // the rest runs without faults
    // The foreign entry landed if the take came as far as its rename; it is never lost.
    std::vector<std::string> expected = {"one\r\n", "two\r\n"};
    if (f.foreign_landed) expected.push_back("foreign\r\n");
    if (taken.found) {
      EXPECT_TRUE(taken.removed);
      EXPECT_EQ(taken.text, "one\r\n");
      f.file.FinishAllTaken();
      expected.erase(expected.begin());
    }
    EXPECT_EQ(f.Waiting(), expected) << "found: " << taken.found << ", why: " << taken.why;
    // No marker, replacement or half-made companion outlives the take.
    EXPECT_FALSE(f.clock.FileExists(std::string(kInbox) + ".~new"));
    EXPECT_FALSE(f.clock.FileExists(std::string(kInbox) + ".~taking"));
    if (!f.clock.FileExists(File::TakenPath(kInbox))) {
      EXPECT_FALSE(f.clock.FileExists(File::TakenEntriesPath(kInbox)));
    }
    // Every message comes, once, in order.
    std::vector<std::string> rest;
    for (File::Taken t = f.file.TakeTopEntry(kInbox); t.removed; t = f.file.TakeTopEntry(kInbox))
      rest.push_back(t.text);
    if (f.foreign_landed && expected.back() != "foreign\r\n") expected.push_back("foreign\r\n");
    EXPECT_EQ(rest, expected);
  }
}

// Committing a message as done, failing: the message comes again (never lost), once.
TEST(MessagingAllOrNothing, FailedFinishHandsTheMessageOutAgain) {
  Family f;
  EXPECT_OK(f.file.WriteEntry(kInbox, "one"));
  EXPECT_OK(f.file.WriteEntry(kInbox, "two"));
  EXPECT_EQ(f.file.TakeTopEntry(kInbox).text, "one\r\n");
  f.env.FailNext(Op::kRandomWrite, EIO);
  File::Taken failed = f.file.TakeTopEntry(kInbox);
  EXPECT_FALSE(failed.found);
  EXPECT_EQ(f.file.TakeTopEntry(kInbox).text, "one\r\n");
  EXPECT_EQ(f.file.TakeTopEntry(kInbox).text, "two\r\n");
  EXPECT_FALSE(f.file.TakeTopEntry(kInbox).found);
}

// A program without our lock appends while the top entry is taken, and the carry-over of
// its bytes fails: the take does not happen and nothing is lost. Under a lease the bytes
// go into the new file before the rename; without one (another owner's file, a file
// system without leases) they are carried over after it, and the fault the take used to
// have was to report success with them gone.
TEST(MessagingAllOrNothing, FailedCarryOverPutsTheOldFileBack) {
  struct Case {
    const char* name;
    bool lease;
    bool marker;
    const char* why;
  };
  for (Case c :
       {Case{"lease", true, true, "No space left on device"},
        Case{"no lease, marker", false, true, "cannot carry over"},
        Case{"no lease, no marker (no link possible)", false, false, "cannot carry over"}}) {
    SCOPED_TRACE(c.name);
    Family f;
    EXPECT_OK(f.file.WriteEntry(kInbox, "one"));
    EXPECT_OK(f.file.WriteEntry(kInbox, "two"));
    if (!c.marker) f.env.FailNext(Op::kLink, EXDEV);
    // The lease is asked for after the take has read the file, before its rename.
    f.env.BeforeNext(Op::kLease, [&f, c] {
      if (c.lease) {
        EXPECT_OK(f.clock.AppendFile(kInbox, kForeign));
        f.env.FailNext(Op::kAppend, ENOSPC);  // the carry-over into the new file
        return;
      }
      f.env.FailNext(Op::kLease, EINVAL);
      f.env.BeforeNext(Op::kRename, [&f] {
        EXPECT_OK(f.clock.AppendFile(kInbox, kForeign));
        f.env.FailNext(Op::kAppend, ENOSPC);  // the carry-over after the rename
      });
    });
    File::Taken taken = f.file.TakeTopEntry(kInbox);
    EXPECT_FALSE(taken.found);
    EXPECT_NE(taken.why.find(c.why), std::string::npos) << taken.why;
    EXPECT_EQ(f.Entries(), (std::vector<std::string>{"one\r\n", "two\r\n", "foreign\r\n"}));
    EXPECT_FALSE(f.clock.FileExists(File::TakenPath(kInbox)));
    EXPECT_TRUE(Logged(f.LogMessages(), "Kept the top entry of " + std::string(kInbox)));
    // The next take, with room again, hands out the top entry and keeps the rest.
    File::Taken again = f.file.TakeTopEntry(kInbox);
    EXPECT_TRUE(again.removed) << again.why;
    EXPECT_EQ(again.text, "one\r\n");
    f.file.FinishAllTaken();
    EXPECT_EQ(f.Waiting(), (std::vector<std::string>{"two\r\n", "foreign\r\n"}));
  }
}

}  // namespace
}  // namespace olm
