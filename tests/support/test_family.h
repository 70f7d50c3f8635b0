// Test fixtures for code that runs on the host layer: a fresh family root in a temporary
// folder, and an Env whose clocks and host events the test drives (Sleep and the window's
// waits advance the clocks; nothing waits).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"
#include "platform/posix_env.h"

namespace olm {

// The POSIX Env that a fake owns when it is built from host settings; a base class so
// that it exists before the EnvWrapper that forwards to it.
struct OwnedPosixEnv {
  explicit OwnedPosixEnv(HostSettings settings)
      : owned(std::make_unique<PosixEnv>(std::move(settings))) {}
  std::unique_ptr<PosixEnv> owned;
};

// An Env whose wall clock, monotonic clock and host events are set by the test: Sleep and
// WaitForEvent advance the clocks instead of waiting. Its window is a HeadlessWindow
// over it, so the window's waits take no time either; closing and file changes are
// scripted at points of the monotonic clock. Every other call goes to the POSIX Env.
class FakeClockEnv : private OwnedPosixEnv, public EnvWrapper {
 public:
  explicit FakeClockEnv(HostSettings settings)
      : OwnedPosixEnv(std::move(settings)), EnvWrapper(*owned) {}

  // Seconds since local midnight; the date stays fixed.
  void SetTime(double seconds_since_midnight) { seconds_ = seconds_since_midnight; }
  void SetDate(int year, int month, int day) { year_ = year, month_ = month, day_ = day; }
  void Advance(double seconds) {
    seconds_ += seconds;
    monotonic_ += seconds;
    if (seconds_ >= 86400) seconds_ -= 86400;  // midnight
  }
  // Each Timer() reading advances the clock by this much (to give log fractions).
  void SetTickPerReading(double seconds) { tick_ = seconds; }
  double slept() const { return slept_; }

  // A close signal that arrives when the monotonic clock reaches `at`.
  void CloseAt(double at) { close_at_ = at; }
  // A change of a watched file at `at` (each one wakes one wait).
  void FileChangeAt(double at) { file_changes_.push_back(at); }
  const std::vector<std::string>& watched() const { return watched_; }
  HeadlessWindow& headless_window() { return window_; }

  float Timer() override {
    float value = static_cast<float>(seconds_);
    seconds_ += tick_;
    return value;
  }
  LocalTime Now() override {
    int s = static_cast<int>(std::floor(seconds_));
    return LocalTime{year_, month_, day_, s / 3600, (s / 60) % 60, s % 60};
  }
  double MonotonicSeconds() override { return monotonic_; }
  void Sleep(double seconds) override {
    slept_ += seconds;
    Advance(seconds);
  }

  HostEvent WaitForEvent(double seconds) override {
    if (CloseRequested()) return HostEvent::kClose;
    const double deadline = monotonic_ + std::max(seconds, 0.0);
    double next = close_at_;
    size_t change = file_changes_.size();
    for (size_t i = 0; i < file_changes_.size(); ++i) {
      if (file_changes_[i] < next) next = file_changes_[i], change = i;
    }
    if (next > deadline) {
      if (std::isinf(deadline)) throw std::logic_error("a wait without end and nothing to end it");
      Sleep(deadline - monotonic_);
      return HostEvent::kTimeout;
    }
    if (next > monotonic_) Sleep(next - monotonic_);
    if (change == file_changes_.size()) return HostEvent::kClose;
    file_changes_.erase(file_changes_.begin() + static_cast<std::ptrdiff_t>(change));
    return HostEvent::kFileChange;
  }
  bool CloseRequested() override { return monotonic_ >= close_at_; }
  Status WatchFile(std::string_view path) override {
    watched_.emplace_back(path);
    return Status::OK();
  }
  Window& window() override { return window_; }

 private:
  double seconds_ = 12 * 3600;
  double monotonic_ = 1000;
  double tick_ = 0;
  double slept_ = 0;
  int year_ = 2004, month_ = 7, day_ = 14;
  double close_at_ = std::numeric_limits<double>::infinity();
  std::vector<double> file_changes_;
  std::vector<std::string> watched_;
  HeadlessWindow window_{*this};
};

// A temporary OLM_ROOT, removed at the end of the test.
class TestFamily {
 public:
  TestFamily();
  ~TestFamily();
  TestFamily(const TestFamily&) = delete;
  TestFamily& operator=(const TestFamily&) = delete;

  const std::string& root() const { return root_; }
  HostSettings Settings(std::string program = "olm") const;

  // Host-side helpers for arranging and checking files directly.
  std::string HostPathOf(const std::string& relative_to_root) const {
    return root_ + "/" + relative_to_root;
  }
  void WriteHostFile(const std::string& relative_to_root, const std::string& contents) const;
  std::string ReadHostFile(const std::string& relative_to_root) const;
  bool HostFileExists(const std::string& relative_to_root) const;

 private:
  std::string root_;
};

// Files by family path, for the fixtures. Writes exactly these bytes at path (its folder
// made first), replacing a file there; true when written.
bool WriteFamilyFile(Env& env, const std::string& path, const std::string& contents);
// The file's bytes; the empty text for a file that cannot be read.
std::string ReadFamilyFile(Env& env, const std::string& path);
// The folder part of a family path ("" for a bare name).
std::string ParentOf(const std::string& path);
// The messages of a log's text, without their time stamps, oldest first; a physical line
// without a stamp (inside a message that spans lines) stays whole.
std::vector<std::string> LogMessagesIn(const std::string& log);

}  // namespace olm
