// A fixture for registry tests: a fresh family with a fake clock and a fake window, one
// store and one Registry of "this program", a log writer that keeps the STATUS log's
// messages, and a second store that stands for another program of the family writing
// the same STATUS databank.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "databank/data.h"
#include "family/module_seams.h"
#include "registry/registry.h"
#include "support/expect_ok.h"
#include "support/test_family.h"

namespace olm {

// Keeps every message written, with the log it went to.
class FakeLogWriter : public LogWriter {
 public:
  void WriteLog(std::string_view log_name, std::string_view message) override {
    lines_.emplace_back(log_name, message);
  }
  std::vector<std::string> Messages(std::string_view log_name = "STATUS.log") const {
    std::vector<std::string> out;
    for (const auto& [name, message] : lines_) {
      if (name == log_name) out.push_back(message);
    }
    return out;
  }
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

// A headless window that counts the times it let events run, and runs on_events each
// time first.
class FakeWindow : public HeadlessWindow {
 public:
  using HeadlessWindow::HeadlessWindow;
  void DoEvents() override {
    Count();
    HeadlessWindow::DoEvents();
  }
  void RunEventsFor(double seconds) override {
    Count();
    HeadlessWindow::RunEventsFor(seconds);
  }
  int events_run() const { return events_run_; }
  std::function<void()> on_events;

 private:
  void Count() {
    ++events_run_;
    if (on_events) on_events();
  }
  int events_run_ = 0;
};

// The fake clock, the fake window, and program starts recorded instead of made. Each
// Sleep advances the clock and then runs on_sleep, where a test lets the rest of the
// family act as time passes.
class RegistryEnv : public FakeClockEnv {
 public:
  using FakeClockEnv::FakeClockEnv;

  struct Start {
    std::string command_line;
    int window_state;
  };
  void StartProgram(std::string_view command_line, int window_state) override {
    starts.push_back({std::string(command_line), window_state});
    if (on_start) on_start();
  }
  void Sleep(double seconds) override {
    ++sleeps;
    FakeClockEnv::Sleep(seconds);
    if (on_sleep) on_sleep();
  }
  Window& window() override { return window_; }
  FakeWindow& fake_window() { return window_; }

  std::vector<Start> starts;
  int sleeps = 0;
  std::function<void()> on_start;
  std::function<void()> on_sleep;

 private:
  FakeWindow window_{*this};
};

class RegistryTest : public testing::Test {
 protected:
  static constexpr char kStatus[] = "C:\\OLM\\STATUS";

  RegistryTest()
      : env_(family_.Settings()),
        data_(env_),
        registry_(env_, data_, log_),
        other_env_(family_.Settings("other")),
        other_(other_env_) {
    data_.InitDatabankAccess();
    other_.InitDatabankAccess();
    EXPECT_OK(env_.CreateFolder("C:\\OLM"));
    data_.Set("C:\\FileLoc", "STATUS", kStatus);
  }

  // Writes the STATUS databank with exactly these bytes.
  void WriteStatus(const std::string& contents) {
    env_.DeleteFile(kStatus).IgnoreError();
    ASSERT_TRUE(env_.AppendFile(kStatus, contents));
  }
  std::string ReadStatus() {
    std::string contents;
    env_.ReadFile(kStatus, &contents).IgnoreError();
    return contents;
  }
  // Another program's write to the STATUS databank.
  void OtherSets(std::string_view key, std::string_view value) { other_.Set(kStatus, key, value); }
  std::string OtherQueries(std::string_view key) { return other_.Query(kStatus, key); }

  // Locates the databank and starts the log afresh, so a test sees only its own lines.
  void StartLog() {
    registry_.LocateStatusDatabank();
    registry_.StartStatusLog(false);
    log_.Clear();
  }
  std::vector<std::string> Log() const { return log_.Messages(); }
  size_t LogCount(std::string_view message) const {
    size_t n = 0;
    for (const std::string& m : log_.Messages()) n += m == message;
    return n;
  }

  TestFamily family_;
  RegistryEnv env_;
  Data data_;
  FakeLogWriter log_;
  Registry registry_;
  FakeClockEnv other_env_;
  Data other_;
};

}  // namespace olm
