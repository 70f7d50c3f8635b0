// The journal's lines: a line said again within the minute is held back, another line
// is not, and the text of a write that did not land names the host file and the reason.
#include "context/journal_notes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/test_family.h"

namespace olm {
namespace {

TEST(JournalNotes, HoldsBackALineSaidWithinTheMinute) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  std::vector<std::string> said;
  JournalNotes notes(env, [&](std::string_view line) { said.emplace_back(line); });
  notes.Note("broker down");
  notes.Note("broker down");
  notes.Note("cannot write X");
  env.Advance(JournalNotes::kRepeatSeconds - 1);
  notes.Note("broker down");
  env.Advance(2);
  notes.Note("broker down");
  EXPECT_EQ(said, (std::vector<std::string>{"broker down", "cannot write X", "broker down"}));
}

TEST(JournalNotes, RemembersABoundedNumberOfLines) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  int said = 0;
  JournalNotes notes(env, [&](std::string_view) { ++said; });
  for (size_t i = 0; i <= JournalNotes::kRemembered; ++i) notes.Note("line " + std::to_string(i));
  EXPECT_EQ(said, static_cast<int>(JournalNotes::kRemembered) + 1);
  notes.Note("line 0");  // forgotten: said again
  notes.Note("line 2");  // remembered: held back
  EXPECT_EQ(said, static_cast<int>(JournalNotes::kRemembered) + 2);
}

TEST(JournalNotes, AFailedWriteNamesTheHostFileAndTheReason) {
  TestFamily family;
  FakeClockEnv env(family.Settings());
  Context ctx(env);
  EXPECT_EQ(WriteFailureText(ctx, "C:\\Data\\vars", PosixError("write C:\\Data\\vars", EISDIR)),
            "cannot write " + family.root() + "/drive_c/Data/vars: Is a directory");
}

}  // namespace
}  // namespace olm
