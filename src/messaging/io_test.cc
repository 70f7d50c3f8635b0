#include <gtest/gtest.h>

#include <filesystem>

#include "support/expect_ok.h"
#include "support/messaging_fixture.h"

namespace olm {
namespace {

constexpr char kInbox[] = "C:\\Apps\\Trawlix.POF";
constexpr char kPostOffice[] = "C:\\PO\\input.POF";

class IOTest : public MessagingTest {
 protected:
  // Both folders must exist before entries can be written into them; the two keys are the ones
  // ReceiveMessage("Trawlix", 0) and PostOfficeInput query.
  IOTest() {
    EXPECT_OK(env_.CreateFolder("C:\\Apps"));
    EXPECT_OK(env_.CreateFolder("C:\\PO"));
    data_.Set("C:\\FileLoc", "Trawlix interface", kInbox);
    data_.Set("C:\\FileLoc", "OLMC PO Input", kPostOffice);
  }
  // The texts of the entries in a file, oldest first.
  std::vector<std::string> Entries(const std::string& path) {
    std::vector<std::string> texts;
    // Reads and deletes the top entry until ReadEntry gives the empty text, so the file holds no
    // entries afterwards; an entry with empty text also ends the loop.
    for (std::string text; !(text = file_.ReadEntry(path)).empty();) {
      texts.push_back(text);
      file_.DeleteTopEntry(path);
    }
    return texts;
  }
};

// An unregistered key makes ReceiveMessage return the empty text and register AppFolder() plus
// "\<trimmed name>.<kind>.POF". The key keeps the name untrimmed, then a space, then the kind
// word: " Shop " with type 1 gives " Shop  outbox", and type 7 has no kind word, so the key is
// "Shop " and the file "Shop..POF".
TEST_F(IOTest, FirstCallRegistersTheDefaultInterfaceFile) {
  struct {
    const char* app;
    int type;
    const char* key;
    const char* file;
  } cases[] = {
      {"Shop", 0, "Shop interface", "\\Shop.interface.POF"},
      {" Shop ", 1, " Shop  outbox", "\\Shop.outbox.POF"},
      {"Shop", 7, "Shop ", "\\Shop..POF"},
  };
  // Each case has its own key, so every call is a first call.
  for (const auto& c : cases) {
    EXPECT_EQ(io_.ReceiveMessage(c.app, c.type), "") << c.key;
    EXPECT_EQ(data_.Query("C:\\FileLoc", c.key), AppFolder() + c.file) << c.key;
  }
}

TEST_F(IOTest, ReceiveMessages) {
  struct {
    const char* title;
    const char* entry;
    const char* message;
    const char* source;
  } cases[] = {
      {"with a source header", "SET SOURCE = 1.2.3.4\r\nSTANDARD, Shop, Prices, apple",
       "STANDARD, Shop, Prices, apple", "1.2.3.4"},
      {"without one", "Prices, apple", "Prices, apple\r\n", "0.0.0.0"},
      {"without one, a bare !", "!", "!\r\n", "0.0.0.0"},  // not the probe: CR LF stays
      {"the words in the body", "Prices\r\nset source here", "Prices\r\nset source here\r\n",
       "10.0.0.7"},
  };
  for (const auto& c : cases) {
    EXPECT_OK(file_.WriteEntry(kInbox, c.entry));
    EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), c.message) << c.title;
    EXPECT_EQ(io_.current_source(), c.source) << c.title;
    // The inbox reads empty after each receive because the entry has been moved out of it.
    EXPECT_EQ(ReadFile(kInbox), "") << c.title;
  }
}

// An empty or missing file returns the empty text before current_source_ is touched, so the source
// of the last message handled stays.
TEST_F(IOTest, NothingToReceiveLeavesTheSource) {
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.2.3.4\r\nhello"));
  io_.ReceiveMessage("Trawlix", 0);
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");  // empty file
  env_.DeleteFile(kInbox).IgnoreError();
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");  // no file
  EXPECT_EQ(io_.current_source(), "1.2.3.4");
}

TEST_F(IOTest, MessagesComeInOrderOnceEach) {
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.1.1.1\r\nfirst"));
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 2.2.2.2\r\nsecond"));
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "first");
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "second");
  EXPECT_EQ(io_.current_source(), "2.2.2.2");
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");
}

TEST_F(IOTest, PresenceProbeIsAnswered) {
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.2.3.4\r\n  !  "));
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");
  EXPECT_EQ(ReadFile(kInbox), "");
  EXPECT_EQ(Entries(kPostOffice),
            std::vector<std::string>{"SET SOURCE = 10.0.0.7\r\nSENDTO [1.2.3.4] User:!!\r\n"});
}

// An entry that cannot be taken out is not handed over: it would come again and again.
TEST_F(IOTest, EntryThatCannotBeRemovedWaits) {
  // The interface log must be on, or the failed take writes no line.
  file_.StartInterfaceLog(false);
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.2.3.4\r\nhello"));
  // A folder at "<inbox>.~new" makes the take fail to create that file, so the entry cannot leave
  // the inbox.
  EXPECT_OK(env_.CreateFolder(std::string(kInbox) + ".~new"));
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");
  // Nothing was handed out, so no source was ever set.
  EXPECT_EQ(io_.current_source(), "");
  EXPECT_EQ(LogMessages("TLP_use.log").back(),
            "Could not take top entry from C:\\Apps\\Trawlix.POF: create "
            "C:\\Apps\\Trawlix.POF.~new: File exists; it stays for a later call");
  // With the blocker gone the waiting entry is handed out, and only once.
  std::filesystem::remove(env_.HostPath(std::string(kInbox) + ".~new"));
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "hello");
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");
}

// An entry with no text goes once another follows it, so the queue never sticks.
TEST_F(IOTest, EmptyEntryDoesNotBlockTheQueue) {
  WriteFile(kInbox, "--- Entry by TLP Default on 07-14-2004 12:30:12\r\n");
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");
  EXPECT_EQ(io_.current_source(), "0.0.0.0");
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.2.3.4\r\nhello"));
  // Once another entry follows, the empty one is moved and handed out as the empty text, and the
  // next call gets the real message.
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "");  // the empty one goes
  EXPECT_EQ(io_.ReceiveMessage("Trawlix", 0), "hello");
}

TEST_F(IOTest, SendEnvelopes) {
  struct {
    const char* source;
    const char* to;
    const char* text;
    const char* entry;
    const char* source_after;
  } cases[] = {
      {"", "", "Trawlix: x", "SET SOURCE = 10.0.0.7\r\nDO Trawlix: x\r\n", "10.0.0.7"},
      {"0.0.0.0", "0.0.0.0", "x", "SET SOURCE = 10.0.0.7\r\nDO x\r\n", "10.0.0.7"},
      {"5.5.5.5", "1.2.3.4", "x", "SET SOURCE = 5.5.5.5\r\nSENDTO [1.2.3.4] x\r\n", "5.5.5.5"},
      {"", " 0.0.0.0", "x", "SET SOURCE = 10.0.0.7\r\nSENDTO [ 0.0.0.0] x\r\n", "10.0.0.7"},
      {"", "", "", "SET SOURCE = 10.0.0.7\r\nDO \r\n", "10.0.0.7"},
      {"", "1.2.3.4", "", "SET SOURCE = 10.0.0.7\r\nSENDTO [1.2.3.4] \r\n", "10.0.0.7"},
  };
  for (const auto& c : cases) {
    std::string source = c.source;
    EXPECT_OK(io_.SendMessage(source, c.to, c.text));
    EXPECT_EQ(source, c.source_after) << c.entry;
    EXPECT_EQ(Entries(kPostOffice), std::vector<std::string>{c.entry});
  }
}

// With the input key set to the empty text, SendMessage still returns OK and no file appears at
// the old path.
TEST_F(IOTest, NoPostOfficeNoMessage) {
  data_.Set("C:\\FileLoc", "OLMC PO Input", "");
  std::string source;
  EXPECT_OK(io_.SendMessage(source, "", "x"));
  EXPECT_FALSE(Exists(kPostOffice));
}

TEST_F(IOTest, ReplyGoesToTheCurrentSource) {
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.2.3.4\r\n?"));
  io_.ReceiveMessage("Trawlix", 0);
  EXPECT_OK(io_.ReplyToSource("User:usage"));
  EXPECT_OK(file_.WriteEntry(kInbox, "?"));
  io_.ReceiveMessage("Trawlix", 0);
  EXPECT_OK(io_.ReplyToSource("User:usage"));
  EXPECT_EQ(Entries(kPostOffice), (std::vector<std::string>{
                                      "SET SOURCE = 10.0.0.7\r\nSENDTO [1.2.3.4] User:usage\r\n",
                                      "SET SOURCE = 10.0.0.7\r\nDO User:usage\r\n",
                                  }));
}

TEST_F(IOTest, ControlCommands) {
  struct {
    int command;
    const char* parameter;
    const char* text;
  } cases[] = {
      {1, "p", "Shell: IP,p"},
      {2, "p", "Shell: Please synchronize"},
      {3, "p", "Shell: Send ID"},
      {4, "p", "Shell: Send ID List"},
      {5, "p", "Shell: ID,p"},
      {6, "p", "Shell: Remove,p"},
      {7, "p", "Shell: Status,p"},
      {8, "p", "Shell: Return, Trawlix: Echo reply"},
      {9, "p", "Shell: OLM Plug,p"},
      {0, "p", ""},
      {10, "p", ""},
  };
  for (const auto& c : cases) {
    std::string source = "0.0.0.0";
    io_.ConvertControlCommand("Trawlix", source, c.command, c.parameter);
    EXPECT_EQ(source, "10.0.0.7");
    EXPECT_EQ(Entries(kPostOffice), std::vector<std::string>{"SET SOURCE = 10.0.0.7\r\nDO " +
                                                             std::string(c.text) + "\r\n"})
        << c.command;
  }
}

// Each receive logs four lines, each send four, and each conversion five after its send. A sent
// entry holds a CR LF, so it spans two log lines.
TEST_F(IOTest, ConsoleLogLines) {
  io_.StartConsoleLog(false);
  EXPECT_OK(file_.WriteEntry(kInbox, "SET SOURCE = 1.2.3.4\r\nhello"));
  io_.ReceiveMessage("Trawlix", 0);
  std::string source;
  EXPECT_OK(io_.SendMessage(source, "1.2.3.4", "x"));
  io_.ConvertControlCommand("Trawlix", source, 8, "p");
  EXPECT_EQ(LogMessages("Console_use.log"), (std::vector<std::string>{
                                                "Recieved [hello]",
                                                " Source = 1.2.3.4",
                                                " AppName = Trawlix",
                                                " AppType = 0",
                                                "Sent [SET SOURCE = 10.0.0.7",
                                                "SENDTO [1.2.3.4] x] to [C:\\PO\\input.POF]",
                                                " SourceComputer = 10.0.0.7",
                                                " ToComputer = 1.2.3.4",
                                                " Text = x",
                                                "Sent [SET SOURCE = 10.0.0.7",
                                                "DO Shell: Return, Trawlix: Echo reply] to "
                                                "[C:\\PO\\input.POF]",
                                                " SourceComputer = 10.0.0.7",
                                                " ToComputer = 0.0.0.0",
                                                " Text = Shell: Return, Trawlix: Echo reply",
                                                "Converted control command; output = "
                                                "[Shell: Return, Trawlix: Echo reply]",
                                                "AppName = Trawlix",
                                                "SourceComputer = 10.0.0.7",
                                                "Command = 8",
                                                "Parameter = p",
                                            }));
}

// With keeping, each start renames the current log to ".x" over the previous ".x", so after three
// starts only the "second" generation is left.
TEST_F(IOTest, ConsoleLogKeepsOneGeneration) {
  const std::string log = AppFolder() + "\\Console_use.log";
  io_.StartConsoleLog(true);
  EXPECT_TRUE(io_.io_log_on());
  std::string source;
  EXPECT_OK(io_.SendMessage(source, "", "first"));
  io_.StartConsoleLog(true);
  EXPECT_OK(io_.SendMessage(source, "", "second"));
  io_.StartConsoleLog(true);
  EXPECT_NE(ReadFile(log + ".x").find("second"), std::string::npos);
  EXPECT_EQ(ReadFile(log + ".x").find("first"), std::string::npos);
}

}  // namespace
}  // namespace olm
