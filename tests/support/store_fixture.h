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
    env_.DeleteFile(path);
    env_.CreateFolder(Parent(path));
    ASSERT_TRUE(env_.AppendFile(path, contents)) << path;
  }
  std::string ReadFile(const std::string& path) {
    std::string contents;
    env_.ReadFile(path, &contents);
    return contents;
  }
  bool Exists(const std::string& path) { return env_.FileExists(path); }

  // The messages of the I/O log, without their time stamps, oldest first.
  std::vector<std::string> LogMessages() {
    std::string log = ReadFile(env_.ApplicationFolder() + "\\Database_IO.log");
    std::vector<std::string> messages;
    size_t pos = 0;
    while (pos < log.size()) {
      size_t end = log.find("\r\n", pos);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(pos, end - pos);
      size_t bar = line.find("| ");
      messages.push_back(bar == std::string::npos ? line : line.substr(bar + 2));
      pos = end + 2;
    }
    return messages;
  }
  // Starts the log afresh (and the store's access first, so its lines stay out).
  void StartLog() {
    data_.InitDatabankAccess();
    env_.DeleteFile(env_.ApplicationFolder() + "\\Database_IO.log");
    data_.RotateIOLog(false);
  }

  static std::string Parent(const std::string& path) {
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
  }

  TestFamily family_;
  FakeClockEnv env_;
  Data data_;
};

}  // namespace olm
