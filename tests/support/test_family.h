// Test fixtures for code that runs on the host layer: a fresh family root in a temporary
// folder, and an Env whose clocks the test drives (Sleep advances them; nothing waits).
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "platform/posix_env.h"

namespace olm {

// A PosixEnv whose wall clock and monotonic clock are set by the test.
class FakeClockEnv : public PosixEnv {
 public:
  explicit FakeClockEnv(HostSettings settings) : PosixEnv(std::move(settings)) {}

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

 private:
  double seconds_ = 12 * 3600;
  double monotonic_ = 1000;
  double tick_ = 0;
  double slept_ = 0;
  int year_ = 2004, month_ = 7, day_ = 14;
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

}  // namespace olm
