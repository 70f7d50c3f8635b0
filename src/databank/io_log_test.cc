/*
 * Tests for the databank I/O log and the databank flag lines. They check the log line's format,
 * rotation, the logging at the start of access, and how CreateDatabank and DeleteDatabank write or
 * remove a databank.
 */
#include <gtest/gtest.h>

#include "support/expect_ok.h"
#include "support/store_fixture.h"

namespace olm {
namespace {

// Each line is the time stamp, "| ", the message and CR LF. Fractional seconds appear only when
// they are not zero.
TEST_F(StoreTest, LogLineCarriesTheFractionOfTheSecond) {
  struct {
    double time;
    const char* line;
  } cases[] = {
      {45012.0, "07-14-2004 12:30:12| hello\r\n"},
      {45012.5, "07-14-2004 12:30:12.5| hello\r\n"},
  };
  for (const auto& c : cases) {
    // The log is deleted first, so the file holds only this case's line.
    env_.DeleteFile(env_.ApplicationFolder() + "\\Database_IO.log").IgnoreError();
    env_.SetTime(c.time);
    data_.WriteIOLog("hello");
    EXPECT_EQ(ReadFile(env_.ApplicationFolder() + "\\Database_IO.log"), c.line);
  }
}

// Rotating with true moves the current log to ".x" and replaces the older generation. Afterwards
// no current log exists until the next write.
TEST_F(StoreTest, RotateKeepsOneGeneration) {
  const std::string log = env_.ApplicationFolder() + "\\Database_IO.log";
  data_.RotateIOLog(true);  // nothing to keep yet
  EXPECT_TRUE(data_.data_log_on());
  EXPECT_FALSE(Exists(log + ".x"));
  data_.WriteIOLog("first");
  data_.RotateIOLog(true);
  data_.WriteIOLog("second");
  data_.RotateIOLog(true);
  EXPECT_NE(ReadFile(log + ".x").find("second"), std::string::npos);
  EXPECT_EQ(ReadFile(log + ".x").find("first"), std::string::npos);
  EXPECT_FALSE(Exists(log));
  data_.WriteIOLog("third");
  data_.RotateIOLog(false);
  EXPECT_FALSE(Exists(log));
}

// The start of access writes the line with the temporary folder and run path, then a line of three
// spaces.
TEST_F(StoreTest, StartOfAccessIsLogged) {
  data_.RotateIOLog(false);
  data_.InitDatabankAccess();
  auto log = LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Innitialized databank access with tempdir [" +
                                     data_.data_temp_dir() + "], runpath [C:\\OLM\\olm]");
  EXPECT_EQ(log.back(), "   ");
}

constexpr char kDb[] = "C:\\Shop\\Stock";

// A new databank gets exactly two lines: the EXISTS! flag, and TDS as the time followed by the
// date.
TEST_F(StoreTest, CreateDatabankWritesTheFlagLines) {
  EXPECT_OK(env_.CreateFolder("C:\\Shop"));
  env_.SetTime(45012.0);
  data_.CreateDatabank(kDb);
  EXPECT_EQ(ReadFile(kDb), "INTERNAL FLAG = EXISTS!\r\nTDS = 12:30:12 07-14-2004\r\n");
}

// A file that already holds both lines is left byte for byte, even with a lowercase flag value. A
// file without them gains both and keeps its entries.
TEST_F(StoreTest, CreateDatabankCompletesAnExistingFile) {
  struct {
    const char* before;
    bool unchanged;
  } cases[] = {
      {"INTERNAL FLAG = EXISTS!\r\nTDS = 1\r\n", true},
      {"INTERNAL FLAG = exists!\r\nTDS = 1\r\n", true},  // already recorded, case ignored
      {"a=1\r\n", false},
  };
  for (const auto& c : cases) {
    WriteFile(kDb, c.before);
    data_.CreateDatabank(kDb);
    if (c.unchanged) {
      EXPECT_EQ(ReadFile(kDb), c.before);
    } else {
      EXPECT_NE(data_.Query(kDb, "TDS"), "");
      EXPECT_EQ(data_.Query(kDb, "INTERNAL FLAG"), "EXISTS!");
      EXPECT_EQ(data_.Query(kDb, "a"), "1");
    }
  }
}

// An "Unreal delete" value of yes, trimmed and in any case, only marks the databank DELETED! and
// keeps its entries. Otherwise the file is removed, and a missing file is left alone.
TEST_F(StoreTest, DeleteDatabankDeletesOrMarks) {
  WriteFile(kDb, "a=1\r\nUnreal delete = yes \r\n");
  data_.DeleteDatabank(kDb);
  EXPECT_TRUE(Exists(kDb));
  EXPECT_EQ(data_.Query(kDb, "INTERNAL FLAG"), "DELETED!");
  EXPECT_EQ(data_.Query(kDb, "a"), "1");

  WriteFile(kDb, "a=1\r\n");
  data_.DeleteDatabank(kDb);
  EXPECT_FALSE(Exists(kDb));
  data_.DeleteDatabank(kDb);  // missing: nothing to do
  EXPECT_FALSE(Exists(kDb));
}

}  // namespace
}  // namespace olm
