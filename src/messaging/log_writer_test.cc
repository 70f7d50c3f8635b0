/*
 * Tests File's log writer: how log names become paths, the permissions of new logs, bare names
 * under an application folder with a dot, the layout of a line, AppendLine, and starting the
 * interface log with or without keeping the previous one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/expect_ok.h"
#include "support/messaging_fixture.h"

namespace olm {
namespace {

using LogWriterTest = MessagingTest;

TEST_F(LogWriterTest, LogNamesBecomePaths) {
  struct {
    const char* name;
    const char* file;  // relative to the application folder, or a full path
  } cases[] = {
      {"TLP_use.log", "TLP_use.log"},
      {"STATUS", "STATUS.log"},                      // no "." anywhere: ".log" appended
      {"C:\\Logs\\Mine.txt", "C:\\Logs\\Mine.txt"},  // ":" : used as it stands
      {"C:\\Logs\\Plain", "C:\\Logs\\Plain.log"},
  };
  EXPECT_OK(env_.CreateFolder("C:\\Logs"));
  for (const auto& c : cases) {
    // Mirrors WriteLog's rule: a name with ':' is a full path, any other sits in the application
    // folder.
    std::string path = std::string(c.file).find(':') == std::string::npos
                           ? AppFolder() + "\\" + c.file
                           : std::string(c.file);
    // Each name starts from no file, so the check sees the line just written.
    env_.DeleteFile(path).IgnoreError();
    file_.WriteLog(c.name, "hello");
    EXPECT_TRUE(ReadFile(path).ends_with("| hello\r\n")) << c.name;
  }
}

// The logs record messages and the texts reported from databanks: a new log is readable
// by its owner only, whatever the umask lets other files be.
TEST_F(LogWriterTest, NewLogsAreTheOwnersAlone) {
  file_.StartInterfaceLog(false);
  file_.WriteLog("TLP_use.log", "Read (C:\\secret, 1): [AWS_SECRET_ACCESS_KEY]");
  file_.WriteLog("Console_use", "Recieved [x]");
  for (const char* name : {"TLP_use.log", "Console_use.log"}) {
    struct stat st;
    // Both the started interface log and a log first made by WriteLog must have mode 0600.
    ASSERT_EQ(::stat(env_.HostPath(AppFolder() + "\\" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// Has its own environment because the application folder differs. '.' is searched for in the whole
// path, so the dot in "Trawlix.v2" leaves "STATUS" without ".log".
TEST(LogWriterFolderTest, DotInTheApplicationFolderKeepsABareName) {
  TestFamily family;
  HostSettings settings = family.Settings();
  settings.appdir = "C:\\Apps\\Trawlix.v2";
  MessagingEnv env(settings);
  env.SetVariable("TEMP", "C:\\Temp");
  Data data(env);
  FakeLocalId local_id;
  File file(env, data, local_id);
  file.WriteLog("STATUS", "x");
  EXPECT_TRUE(env.FileExists("C:\\Apps\\Trawlix.v2\\STATUS"));
  EXPECT_FALSE(env.FileExists("C:\\Apps\\Trawlix.v2\\STATUS.log"));
}

// A line is the time, "| ", the message and CR LF. A fraction of a second appears only when there
// is one, and line ends inside the message are kept as they are.
TEST_F(LogWriterTest, LineLayout) {
  struct {
    const char* title;
    double time;
    const char* message;
    const char* line;
  } cases[] = {
      {"whole second", 45012.0, "hello", "07-14-2004 12:30:12| hello\r\n"},
      {"fraction", 45012.5, "hello", "07-14-2004 12:30:12.5| hello\r\n"},
      {"empty message", 45012.0, "", "07-14-2004 12:30:12| \r\n"},
      {"message over lines", 45012.0, "one\r\ntwo", "07-14-2004 12:30:12| one\r\ntwo\r\n"},
  };
  const std::string log = AppFolder() + "\\TLP_use.log";
  for (const auto& c : cases) {
    env_.DeleteFile(log).IgnoreError();
    env_.SetTime(c.time);
    file_.WriteLog("TLP_use.log", c.message);
    EXPECT_EQ(ReadFile(log), c.line) << c.title;
  }
}

// A relative name lands in the application folder, and each call appends its line with CR LF.
TEST_F(LogWriterTest, AppendLineResolvesItsPath) {
  EXPECT_OK(file_.AppendLine("notes.txt", "a"));
  EXPECT_OK(file_.AppendLine("notes.txt", "b"));
  EXPECT_EQ(ReadFile(AppFolder() + "\\notes.txt"), "a\r\nb\r\n");
}

// Starting without keeping deletes the log and makes no ".x"; with no log there, it only turns the
// switch on.
TEST_F(LogWriterTest, StartWithoutKeepingDeletesTheOldLog) {
  const std::string log = AppFolder() + "\\TLP_use.log";
  file_.StartInterfaceLog(false);  // nothing there: only the switch
  EXPECT_TRUE(file_.file_log_on());
  EXPECT_FALSE(Exists(log));
  file_.WriteLog("TLP_use.log", "old");
  file_.StartInterfaceLog(false);
  EXPECT_FALSE(Exists(log));
  EXPECT_FALSE(Exists(log + ".x"));
}

// The second start moves the log holding "second" over the ".x" made by the first, and leaves no
// current log.
TEST_F(LogWriterTest, StartKeepingKeepsOneGeneration) {
  const std::string log = AppFolder() + "\\TLP_use.log";
  file_.WriteLog("TLP_use.log", "first");
  file_.StartInterfaceLog(true);
  file_.WriteLog("TLP_use.log", "second");
  file_.StartInterfaceLog(true);
  EXPECT_FALSE(Exists(log));
  EXPECT_NE(ReadFile(log + ".x").find("second"), std::string::npos);
  EXPECT_EQ(ReadFile(log + ".x").find("first"), std::string::npos);
}

}  // namespace
}  // namespace olm
