#include <gtest/gtest.h>

#include "support/messaging_fixture.h"

namespace olm {
namespace {

using InterfacePathTest = MessagingTest;

TEST_F(InterfacePathTest, TemporaryFolderSources) {
  struct {
    const char* title;
    const char* stored;  // "Temporary path" in C:\FileLoc, or null
    const char* olm;
    const char* temp;
    const char* tmp;
    const char* expected;  // null: the application folder
    bool written;
  } cases[] = {
      {"stored key wins", "C:\\Shared", "C:\\O", "C:\\T", "C:\\M", "C:\\Shared", false},
      {"OLM", nullptr, "C:\\O", "C:\\T", "C:\\M", "C:\\O", true},
      {"TEMP", nullptr, nullptr, "C:\\WINDOWS\\TEMP", "C:\\M", "C:\\WINDOWS\\TEMP", true},
      {"TMP", nullptr, nullptr, nullptr, "C:\\M", "C:\\M", true},
      {"application folder", nullptr, nullptr, nullptr, nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    TestFamily family;
    MessagingEnv env(family.Settings());
    if (c.olm) env.SetVariable("OLM", c.olm);
    if (c.temp) env.SetVariable("TEMP", c.temp);
    if (c.tmp) env.SetVariable("TMP", c.tmp);
    Data data(env);
    if (c.stored) data.Set("C:\\FileLoc", "Temporary path", c.stored);
    std::string before;
    env.ReadFile("C:\\FileLoc", &before).IgnoreError();
    FakeLocalId local_id;
    File file(env, data, local_id);
    file.InitInterfaceFiles();
    const std::string expected = c.expected ? c.expected : env.ApplicationFolder();
    EXPECT_EQ(file.interface_temp_dir(), expected) << c.title;
    std::string after;
    env.ReadFile("C:\\FileLoc", &after).IgnoreError();
    if (c.written) {
      EXPECT_NE(after.find("Temporary path=" + expected + "\r\n"), std::string::npos) << c.title;
    } else {
      EXPECT_EQ(after, before) << c.title;
    }
  }
}

TEST_F(InterfacePathTest, NamesBecomePaths) {
  data_.Set("C:\\FileLoc", "Temporary path", "C:\\Temp");
  struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"C:\\Apps\\Shop.POF", "C:\\Apps\\Shop.POF"},
      {"Shop.POF", AppFolder() + "\\Shop.POF"},
      {"\\Shop.POF", AppFolder() + "\\\\Shop.POF"},  // no ":": the application folder
      {"\\X:Shop.POF", "C:\\Temp\\X:Shop.POF"},      // ":" and a leading "\": the temp folder
      {"", AppFolder() + "\\"},                      // later: the application folder
      {"Shop.POF", AppFolder() + "\\Shop.POF"},      // memo hit
  };
  for (const auto& c : cases) EXPECT_EQ(file_.ResolveInterfacePath(c.name), c.path) << c.name;
}

TEST_F(InterfacePathTest, EmptyNameFirstIsTheEmptyPath) {
  EXPECT_EQ(file_.ResolveInterfacePath(""), "");
  EXPECT_EQ(file_.interface_temp_dir(), "");  // answered from the memo: nothing ran
}

TEST_F(InterfacePathTest, FirstUseFindsTheTemporaryFolder) {
  file_.ResolveInterfacePath("Shop.POF");
  EXPECT_EQ(file_.interface_temp_dir(), "C:\\Temp");
}

TEST_F(InterfacePathTest, StartIsLogged) {
  file_.StartInterfaceLog(false);
  file_.InitInterfaceFiles();
  EXPECT_EQ(LogMessages("TLP_use.log"),
            (std::vector<std::string>{"Innitialized interface file access with tempdir [C:\\Temp]",
                                      "   "}));
}

// With the log on, the first resolution starts the interface files, whose log lines
// resolve the log's own path inside it; the memo must still pair each name with its
// own path, or the next log line would go into the interface file.
TEST_F(InterfacePathTest, NestedLogLineKeepsTheMemoPaired) {
  file_.StartInterfaceLog(false);
  const std::string inbox = "C:\\Apps\\Shop.POF";
  EXPECT_EQ(file_.ResolveInterfacePath(inbox), inbox);
  file_.WriteLog("TLP_use.log", "after");
  EXPECT_EQ(file_.ResolveInterfacePath(inbox), inbox);
  EXPECT_FALSE(Exists(inbox));
  EXPECT_EQ(LogMessages("TLP_use.log").back(), "after");
}

}  // namespace
}  // namespace olm
