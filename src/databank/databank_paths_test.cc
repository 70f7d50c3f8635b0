/*
 * Tests how a line splits at its first "=", how names resolve under the run folder, and where the
 * temporary folder comes from. File Locations is asked first, then the OLM, TEMP and TMP
 * variables, and last the run folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

// Each case gives a line with its expected key and value.
TEST(LineSplitting, KeyAndValueAtTheFirstEquals) {
  struct {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"a = b = c", "a", "b = c"},  {"abc", "", "abc"}, {"=x", "", "x"},
      {" k \t= v ", "k \t", "v"},   {"k=", "k", ""},    {"", "", ""},
      {"  spaced  ", "", "spaced"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOfLine(c.line), c.key) << c.line;
    EXPECT_EQ(ValueOfLine(c.line), c.value) << c.line;
  }
}

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedVariable {
 public:
  // Any old value is saved first, so the destructor can put it back or unset the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(StoreTest, NamesResolveUnderTheRunFolder) {
  EXPECT_EQ(data_.ResolveDatabankPath("C:\\FileLoc"), "C:\\FileLoc");
  EXPECT_EQ(data_.ResolveDatabankPath("STATUS"), "C:\\OLM\\olm\\STATUS");
  // A leading backslash is kept, so the run folder and the name are joined as they stand.
  EXPECT_EQ(data_.ResolveDatabankPath("\\STATUS"), "C:\\OLM\\olm\\\\STATUS");
  EXPECT_EQ(data_.ResolveDatabankPath("Sub\\x"), "C:\\OLM\\olm\\Sub\\x");
  EXPECT_EQ(data_.ResolveDatabankPath("STATUS"), "C:\\OLM\\olm\\STATUS");
  EXPECT_EQ(data_.data_run_path(), "C:\\OLM\\olm");
}

TEST_F(StoreTest, TemporaryFolderComesFromFileLocationsThenTheEnvironment) {
  struct {
    const char* file_locations;  // nullptr: no file
    const char* olm;
    const char* temp;
    const char* tmp;
    std::string temp_dir;
    bool written_back;
  } cases[] = {
      {nullptr, nullptr, "C:\\WINDOWS\\TEMP", nullptr, "C:\\WINDOWS\\TEMP", true},
      {"Temporary path=D:\\Temp\r\n", "C:\\X", "C:\\Y", nullptr, "D:\\Temp", false},
      {"a=1\r\n", "C:\\Olm", "C:\\Y", nullptr, "C:\\Olm", true},
      {"a=1\r\n", nullptr, nullptr, "C:\\Tmp", "C:\\Tmp", true},
      {"a=1\r\n", nullptr, nullptr, nullptr, "C:\\OLM\\olm", true},
      {"a=1\r\n", nullptr, "/var/tmp", nullptr, "Z:\\var\\tmp", true},
  };
  // Each case gets a fresh family, host layer and Data, so no temporary folder or memo carries
  // over. The variables are restored at the end of each pass.
  for (const auto& c : cases) {
    TestFamily family;
    FakeClockEnv env(family.Settings());
    Data data(env);
    if (c.file_locations != nullptr) EXPECT_OK(env.AppendFile("C:\\FileLoc", c.file_locations));
    ScopedVariable olm("OLM", c.olm), temp("TEMP", c.temp), tmp("TMP", c.tmp);
    data.InitDatabankAccess();
    EXPECT_EQ(data.data_temp_dir(), c.temp_dir);
    std::string file_locations;
    env.ReadFile("C:\\FileLoc", &file_locations).IgnoreError();
    EXPECT_NE(file_locations.find("Temporary path=" + c.temp_dir + "\r\n"), std::string::npos);
    // When File Locations already held the path, the file is left byte for byte.
    if (!c.written_back) {
      EXPECT_EQ(file_locations, c.file_locations);
    }
  }
}

TEST_F(StoreTest, FirstResolutionStartsAccessLazily) {
  ScopedVariable temp("TEMP", "C:\\T");
  ScopedVariable olm("OLM", nullptr);
  // Access has not started yet. The first Query starts it and, with OLM cleared, takes TEMP.
  EXPECT_EQ(data_.data_temp_dir(), "");
  EXPECT_EQ(data_.Query("C:\\FileLoc", "Temporary path"), "C:\\T");
  EXPECT_EQ(data_.data_temp_dir(), "C:\\T");
}

}  // namespace
}  // namespace olm
