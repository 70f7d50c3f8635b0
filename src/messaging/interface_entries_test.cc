#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "messaging/taken_format.h"
#include "support/expect_ok.h"
#include "support/messaging_fixture.h"
#include "text/text.h"

namespace olm {
namespace {

constexpr char kInbox[] = "C:\\Apps\\Shop.POF";
constexpr char kH1[] = "--- Entry by TLP Default on 07-14-2004 12:30:12\r\n";
constexpr char kH2[] = "--- Entry by TLP Default on 07-14-2004 12:30:13.5\r\n";

class EntriesTest : public MessagingTest {
 protected:
  EntriesTest() { EXPECT_OK(env_.CreateFolder("C:\\Apps")); }
};

TEST_F(EntriesTest, WriteEntryLayout) {
  struct {
    const char* title;
    double time;
    const char* text;
    std::string file;
  } cases[] = {
      {"whole second", 45012.0, "hello", std::string(kH1) + "hello\r\n"},
      {"fraction", 45013.5, "a\r\nb", std::string(kH2) + "a\r\nb\r\n"},
      {"blank text writes nothing", 45012.0, "   ", ""},
      {"empty text writes nothing", 45012.0, "", ""},
  };
  for (const auto& c : cases) {
    env_.DeleteFile(kInbox).IgnoreError();
    env_.SetTime(c.time);
    EXPECT_OK(file_.WriteEntry(kInbox, c.text));
    EXPECT_EQ(ReadFile(kInbox), c.file) << c.title;
  }
  EXPECT_OK(file_.WriteEntry("  ", "text"));  // a blank path: nothing, nowhere
  EXPECT_FALSE(Exists(AppFolder() + "\\  "));
}

// One message is one entry: a text with a line that a reader would take for a header is
// refused whole, and the File log says why; every other text reads back as one entry.
TEST_F(EntriesTest, TextThatWouldMakeTwoEntriesIsRefused) {
  file_.StartInterfaceLog(false);
  struct {
    const char* text;
    bool refused;
  } cases[] = {
      {"--- x", true},
      {"a\r\n--- x", true},
      {"a\r--- x", true},  // a lone CR ends a line too
      {"a\r\n\r\n---", true},
      {"SET SOURCE = 1.1.1.1\r\nDO x\r\n--- x\r\nSET SOURCE = 6.6.6.6\r\nDO y", true},
      {"a\n--- x", false},  // a lone LF stays in its line
      {"a --- x", false},
      {"a\r\n -- x\r\n-- x", false},
      {"a\r\nb\r", false},
  };
  for (const auto& c : cases) {
    env_.DeleteFile(kInbox).IgnoreError();
    Status written = file_.WriteEntry(kInbox, c.text);
    EXPECT_EQ(!written.ok(), c.refused) << ShowLineEnds(c.text);
    EXPECT_EQ(!WhyNotOneEntry(c.text).empty(), c.refused) << ShowLineEnds(c.text);
    if (c.refused) {
      EXPECT_FALSE(Exists(kInbox)) << ShowLineEnds(c.text);
      continue;
    }
    EXPECT_OK(file_.WriteEntry(kInbox, "next"));
    const std::string top = file_.ReadEntry(kInbox);
    EXPECT_TRUE(file_.DeleteTopEntry(kInbox));
    EXPECT_EQ(file_.ReadEntry(kInbox), "next\r\n") << ShowLineEnds(c.text);
    EXPECT_NE(top, "") << ShowLineEnds(c.text);
  }
  const std::vector<std::string> log = LogMessages("TLP_use.log");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Refused to write down (C:\\Apps\\Shop.POF): a line of the text begins "
                      "with \"---\": a<CR><LF>--- x"),
            log.end());
}

TEST_F(EntriesTest, ReadAndDeleteTopEntry) {
  const std::string h1 = kH1, h2 = kH2;
  struct {
    const char* title;
    std::string file;
    std::string read;
    std::string after_delete;
  } cases[] = {
      {"one entry", h1 + "hello\r\n", "hello\r\n", ""},
      {"two entries", h1 + "one\r\n" + h2 + "two\r\n", "one\r\n", h2 + "two\r\n"},
      {"text over lines", h1 + "a\r\nb\r\n" + h2 + "c\r\n", "a\r\nb\r\n", h2 + "c\r\n"},
      {"lines before the first header", "stray\r\n" + h1 + "one\r\n" + h2 + "two\r\n",
       "stray\r\none\r\n", h2 + "two\r\n"},
      {"a message line that begins with ---", h1 + "one\r\n--- not a header\r\n" + h2, "one\r\n",
       "--- not a header\r\n" + h2},
      {"two headers in a row", h1 + h2 + "two\r\n", "", h2 + "two\r\n"},
      {"lone LF stays in the line", h1 + "a\nb\r\n", "a\nb\r\n", ""},
      {"lone CR ends a line", h1 + "a\rb\r\n", "a\r\nb\r\n", ""},
      {"last line without its end", h1 + "one\r\n" + h2 + "two", "one\r\n", h2 + "two\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(kInbox, c.file);
    EXPECT_EQ(file_.ReadEntry(kInbox), c.read) << c.title;
    EXPECT_TRUE(file_.DeleteTopEntry(kInbox)) << c.title;
    EXPECT_EQ(ReadFile(kInbox), c.after_delete) << c.title;
    EXPECT_TRUE(Exists(kInbox)) << c.title;  // an emptied file stays, of length 0
  }
}

TEST_F(EntriesTest, MissingOrEmptyFiles) {
  EXPECT_EQ(file_.ReadEntry(kInbox), "");
  EXPECT_FALSE(file_.DeleteTopEntry(kInbox));
  EXPECT_FALSE(Exists(kInbox));
  WriteFile(kInbox, "");
  EXPECT_EQ(file_.ReadEntry(kInbox), "");
  EXPECT_EQ(file_.ReadEntry(""), "");
}

TEST_F(EntriesTest, WrittenEntriesComeBackInOrder) {
  EXPECT_OK(file_.WriteEntry(kInbox, "first"));
  EXPECT_OK(file_.WriteEntry(kInbox, "second\r\nline"));
  EXPECT_EQ(file_.ReadEntry(kInbox), "first\r\n");
  file_.DeleteTopEntry(kInbox);
  EXPECT_EQ(file_.ReadEntry(kInbox), "second\r\nline\r\n");
  file_.DeleteTopEntry(kInbox);
  EXPECT_EQ(ReadFile(kInbox), "");
}

TEST_F(EntriesTest, SwapNames) {
  file_.InitInterfaceFiles();
  // 0.5 * 4095 = 2047.5 rounds to the even 2048; 0.1 * 4095 = 409.5 rounds to 410.
  env_.ScriptRandom({0.5f, 0.0f, 0.1f});
  EXPECT_OK(env_.CreateFolder("C:\\Temp"));
  WriteFile("C:\\Temp\\TLP.Shop.POF.1.800.TMP", "taken");
  WriteFile("C:\\Temp\\TLP.Shop.POF.2.0.TMP", "taken");
  EXPECT_EQ(file_.MakeSwapPath(kInbox), "C:\\Temp\\TLP.Shop.POF.3.19A.TMP");
}

TEST_F(EntriesTest, LogLines) {
  file_.InitInterfaceFiles();
  file_.StartInterfaceLog(false);
  env_.SetTime(45013.5);
  env_.ScriptRandom({0.0f});
  EXPECT_OK(file_.WriteEntry(kInbox, "hello"));
  file_.ReadEntry(kInbox);
  file_.DeleteTopEntry(kInbox);
  EXPECT_EQ(LogMessages("TLP_use.log"),
            (std::vector<std::string>{
                "Wrote down (C:\\Apps\\Shop.POF, 1):",
                " --- Entry by TLP Default on 07-14-2004 12:30:13.5| hello",
                "Read (C:\\Apps\\Shop.POF, 1): [hello",
                "]",
                "Deleted top entry from C:\\Apps\\Shop.POF, 1, swap "
                "C:\\Temp\\TLP.Shop.POF.1.0.TMP, 2",
            }));
}

// Entries that cannot be moved out stay; nothing of the file is lost and no companion
// is left.
TEST_F(EntriesTest, EntriesThatCannotBeMovedStay) {
  const std::string contents = std::string(kH1) + "one\r\n" + kH2 + "two\r\n";
  WriteFile(kInbox, contents);
  EXPECT_OK(env_.CreateFolder(std::string(kInbox) + ".~new"));  // the new file cannot be made
  File::Taken taken = file_.TakeTopEntry(kInbox);
  EXPECT_FALSE(taken.found);
  EXPECT_NE(taken.why.find("File exists"), std::string::npos) << taken.why;
  EXPECT_EQ(ReadFile(kInbox), contents);
  EXPECT_FALSE(Exists(File::TakenPath(kInbox)));
}

// Takes hand out every message in order and leave the interface file with what was not
// moved: a last entry without text (a program may still be writing it).
TEST_F(EntriesTest, TakeTopEntry) {
  const std::string h1 = kH1, h2 = kH2;
  struct {
    const char* title;
    std::string file;
    std::vector<std::string> texts;
    std::string after;
  } cases[] = {
      {"two entries", h1 + "one\r\n" + h2 + "two\r\n", {"one\r\n", "two\r\n"}, ""},
      {"an empty entry with another behind it", h1 + h2 + "two\r\n", {"", "two\r\n"}, ""},
      {"lines before the first header", "stray\r\n" + h1 + "one\r\n", {"stray\r\none\r\n"}, ""},
      {"a lone empty entry stays", h1, {}, h1},
      {"an empty last entry stays", h1 + "one\r\n" + h2, {"one\r\n"}, h2},
      {"a last line without its end gets one",
       h1 + "one\r\n" + h2 + "two",
       {"one\r\n", "two\r\n"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WriteFile(kInbox, c.file);
    std::vector<std::string> texts;
    for (File::Taken taken = file_.TakeTopEntry(kInbox); taken.removed;
         taken = file_.TakeTopEntry(kInbox)) {
      texts.push_back(taken.text);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(ReadFile(kInbox), c.after);
    EXPECT_FALSE(Exists(File::TakenPath(kInbox))) << "the companion outlives its entries";
    EXPECT_FALSE(Exists(File::TakenEntriesPath(kInbox)));
  }
}

// Entries that arrive while taken ones are handed out come after them, in order.
TEST_F(EntriesTest, EntriesArrivingMeanwhileComeAfterTheTakenOnes) {
  EXPECT_OK(file_.WriteEntry(kInbox, "one"));
  EXPECT_OK(file_.WriteEntry(kInbox, "two"));
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
  EXPECT_OK(file_.WriteEntry(kInbox, "three"));
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "two\r\n");
  EXPECT_OK(file_.WriteEntry(kInbox, "four"));
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "three\r\n");
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "four\r\n");
  EXPECT_FALSE(file_.TakeTopEntry(kInbox).found);
}

// A message in hand comes again to the next taker when its taker ends without being
// done (a kill: its lock goes, its cursor stays), and never while its taker lives.
TEST_F(EntriesTest, MessageOfATakerThatEndsWithoutFinishingComesAgain) {
  EXPECT_OK(file_.WriteEntry(kInbox, "one"));
  EXPECT_OK(file_.WriteEntry(kInbox, "two"));
  {
    File taker(env_, data_, local_id_);
    EXPECT_EQ(taker.TakeTopEntry(kInbox).text, "one\r\n");
    // A second taker meanwhile: the first lives, so nothing.
    File::Taken second = file_.TakeTopEntry(kInbox);
    EXPECT_FALSE(second.found);
    EXPECT_NE(second.why.find("another taker"), std::string::npos) << second.why;
  }  // ends without FinishAllTaken
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
  file_.FinishAllTaken();
  {
    File taker(env_, data_, local_id_);
    EXPECT_EQ(taker.TakeTopEntry(kInbox).text, "two\r\n");
    taker.FinishAllTaken();
  }
  EXPECT_FALSE(file_.TakeTopEntry(kInbox).found);
  EXPECT_FALSE(Exists(File::TakenPath(kInbox)));
}

// A message put back comes again at the next take.
TEST_F(EntriesTest, PutBackComesAgain) {
  EXPECT_OK(file_.WriteEntry(kInbox, "one"));
  EXPECT_OK(file_.WriteEntry(kInbox, "two"));
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
  file_.PutBackTaken(kInbox);
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "two\r\n");
}

// A companion that a taker left while it died in the middle of the move: of no use while
// the interface file still holds its entries (the move never happened), handed out when
// the interface file was replaced (the move happened).
TEST_F(EntriesTest, CompanionOfATakerThatDiedMovingIsJudgedByTheInterfaceFile) {
  const std::string entries = std::string(kH1) + "one\r\n" + kH2 + "two\r\n";
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "interface file replaced" : "interface file unchanged");
    WriteFile(kInbox, entries);
    auto info = env_.Stat(kInbox);
    ASSERT_TRUE(info);
    WriteFile(File::TakenEntriesPath(kInbox), entries);
    WriteFile(File::TakenPath(kInbox),
              TakenHeaderText(info->stamp.device, info->stamp.inode,
                              static_cast<int64_t>(entries.size()), 0, false));
    if (replaced) {  // by a new file, made while the old one still stands
      WriteFile(std::string(kInbox) + ".x", "");
      EXPECT_OK(env_.RenameFile(std::string(kInbox) + ".x", kInbox));
    }
    EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
    EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "two\r\n");
    EXPECT_FALSE(file_.TakeTopEntry(kInbox).found);
    EXPECT_EQ(ReadFile(kInbox), "");
  }
}

// A companion cut short (its maker died writing it) goes; the interface file still holds
// its entries.
TEST_F(EntriesTest, CompanionCutShortGoes) {
  const std::string entries = std::string(kH1) + "one\r\n";
  WriteFile(kInbox, entries);
  WriteFile(File::TakenPath(kInbox), TakenHeaderText(1, 2, 1000, 0, false).substr(0, 30));
  WriteFile(File::TakenEntriesPath(kInbox), entries);
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
  EXPECT_FALSE(file_.TakeTopEntry(kInbox).found);
}

// A swap link that a taker killed in the middle of a take left is removed by the next
// take; a file of another program at another swap name is left alone.
TEST_F(EntriesTest, SwapLinkOfAKilledTakerIsRemoved) {
  file_.InitInterfaceFiles();
  WriteFile(kInbox, std::string(kH1) + "one\r\n");
  // The killed taker: its note, then its link (a second name of the interface file).
  auto info = env_.Stat(kInbox);
  ASSERT_TRUE(info);
  const std::string swap = "C:\\Temp\\TLP.Shop.POF.1.5.TMP";
  EXPECT_OK(env_.LinkFile(kInbox, swap));
  WriteFile(std::string(kInbox) + ".~swap", swap + "\r\n" + std::to_string(info->stamp.device) +
                                                " " + std::to_string(info->stamp.inode));
  WriteFile("C:\\Temp\\TLP.Shop.POF.1.6.TMP", "another program's");
  EXPECT_EQ(file_.TakeTopEntry(kInbox).text, "one\r\n");
  EXPECT_FALSE(Exists(swap));
  EXPECT_FALSE(Exists(std::string(kInbox) + ".~swap"));
  EXPECT_TRUE(Exists("C:\\Temp\\TLP.Shop.POF.1.6.TMP"));
}

// The temporary folder may lie on another file system, where no link or rename from the
// family's drive can reach, or not exist at all.
TEST(EntriesTempFolderTest, AnyTemporaryFolderServes) {
  const std::string shm = "/dev/shm/olm-messaging-test-" + std::to_string(::getpid());
  struct {
    const char* title;
    std::string temp;  // host path or family path
  } cases[] = {
      {"missing folder", "C:\\No\\Such\\Folder"},
      {"another file system", shm},
  };
  std::filesystem::create_directories(shm);
  for (const auto& c : cases) {
    TestFamily family;
    MessagingEnv env(family.Settings());
    env.SetVariable("TEMP", c.temp);
    Data data(env);
    FakeLocalId local_id;
    File file(env, data, local_id);
    EXPECT_OK(file.WriteEntry("C:\\Shop.POF", "one"));
    EXPECT_OK(file.WriteEntry("C:\\Shop.POF", "two"));
    EXPECT_TRUE(file.DeleteTopEntry("C:\\Shop.POF")) << c.title;
    EXPECT_EQ(file.ReadEntry("C:\\Shop.POF"), "two\r\n") << c.title;
    EXPECT_TRUE(file.DeleteTopEntry("C:\\Shop.POF")) << c.title;
    EXPECT_EQ(file.ReadEntry("C:\\Shop.POF"), "") << c.title;
  }
  EXPECT_TRUE(std::filesystem::is_empty(shm));  // no swap file left behind
  std::filesystem::remove_all(shm);
}

}  // namespace
}  // namespace olm
