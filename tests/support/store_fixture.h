// A fixture for store tests: a fresh family with a fake clock, one Data, and helpers to
// arrange databank files by family path and to read them and the I/O log back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databank/data.h"
#include "support/test_family.h"

namespace olm {

class StoreTest : public testing::Test {
 protected:
  StoreTest() : env_(family_.Settings()), data_(env_) {}

  // Writes a file at a family path, exactly these bytes.
  void WriteFile(const std::string& path, const std::string& contents) {
    ASSERT_TRUE(WriteFamilyFile(env_, path, contents)) << path;
  }
  std::string ReadFile(const std::string& path) { return ReadFamilyFile(env_, path); }
  bool Exists(const std::string& path) { return env_.FileExists(path); }

  // The messages of the I/O log, without their time stamps, oldest first.
  std::vector<std::string> LogMessages() {
    return LogMessagesIn(ReadFile(env_.ApplicationFolder() + "\\Database_IO.log"));
  }
  // Starts the log afresh (and the store's access first, so its lines stay out).
  void StartLog() {
    data_.InitDatabankAccess();
    env_.DeleteFile(env_.ApplicationFolder() + "\\Database_IO.log").IgnoreError();
    data_.RotateIOLog(false);
  }

  TestFamily family_;
  FakeClockEnv env_;
  Data data_;
};

}  // namespace olm
