// A fixture for messaging tests: a fresh family with a fake clock and environment
// variables the test sets, one Data, File and IO, a local ID the test chooses, and helpers
// to arrange and read files by family path.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/io.h"
#include "support/expect_ok.h"
#include "support/fake_local_id.h"
#include "support/test_family.h"

namespace olm {

// FakeClockEnv whose environment variables are the test's own (none unless set).
class MessagingEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;
  void SetVariable(const std::string& name, const std::string& value) { vars_[name] = value; }
  std::optional<std::string> GetVariable(std::string_view name) override {
    auto it = vars_.find(std::string(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  // Rnd gives these values first, then the host's own.
  void ScriptRandom(std::vector<float> values) { random_ = std::move(values); }
  float Rnd() override {
    if (next_random_ < random_.size()) return random_[next_random_++];
    return FakeClockEnv::Rnd();
  }

 private:
  std::map<std::string, std::string> vars_;
  std::vector<float> random_;
  size_t next_random_ = 0;
};

// The texts of an interface file's entries, top first, as a reader of ours takes them,
// with the file left as it was.
inline std::vector<std::string> EntryTexts(Env& env, std::string_view path) {
  std::string bytes;
  env.ReadFile(path, &bytes).IgnoreError();
  std::vector<std::string> texts;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    TopEntry top = ScanTopEntry(rest);
    texts.push_back(top.text);
    if (!top.has_rest) break;
    rest.remove_prefix(top.rest);
  }
  return texts;
}

// One process's own Env, store and interface files, as each program of the family has:
// for tests that run several of them, in threads or child processes.
struct MessagingProcess {
  explicit MessagingProcess(const TestFamily& family) : env(family.Settings()), data(env) {
    env.SetVariable("TEMP", "C:\\Temp");
  }
  MessagingEnv env;
  Data data;
  FakeLocalId local_id;
  File file{env, data, local_id};
  IO io{env, data, file, local_id};
};

class MessagingTest : public testing::Test {
 protected:
  MessagingTest()
      : env_(family_.Settings()),
        data_(env_),
        file_(env_, data_, local_id_),
        io_(env_, data_, file_, local_id_) {
    env_.SetVariable("TEMP", "C:\\Temp");
    EXPECT_OK(env_.CreateFolder("C:\\Temp"));
  }

  void WriteFile(const std::string& path, const std::string& contents) {
    ASSERT_TRUE(WriteFamilyFile(env_, path, contents)) << path;
  }
  std::string ReadFile(const std::string& path) { return ReadFamilyFile(env_, path); }
  bool Exists(const std::string& path) { return env_.FileExists(path); }
  std::string AppFolder() { return env_.ApplicationFolder(); }

  // The messages of a log in the application folder, without their time stamps.
  std::vector<std::string> LogMessages(const std::string& log_name) {
    return LogMessagesIn(ReadFile(AppFolder() + "\\" + log_name));
  }

  TestFamily family_;
  MessagingEnv env_;
  Data data_;
  FakeLocalId local_id_;
  File file_;
  IO io_;
};

}  // namespace olm
