// The window seam: everything the service shows or asks of a desktop window. The headless
// window keeps the state in memory so that code and tests can run without a display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olm {

class Window {
 public:
  virtual ~Window() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  // Sets the status label and repaints it at once.
  virtual void SetLabel(std::string_view label) = 0;
  virtual int TimerInterval() const = 0;
  virtual void SetTimerInterval(int milliseconds) = 0;
  // A modal box with a warning icon and one OK button; returns when it is closed.
  virtual void ShowWarning(std::string_view message, std::string_view caption) = 0;
  // Lets pending events run (timer ticks among them).
  virtual void DoEvents() = 0;
};

class HeadlessWindow : public Window {
 public:
  void SetCaption(std::string_view caption) override { caption_ = caption; }
  void SetLabel(std::string_view label) override { labels_.emplace_back(label); }
  int TimerInterval() const override { return interval_; }
  void SetTimerInterval(int milliseconds) override { interval_ = milliseconds; }
  void ShowWarning(std::string_view message, std::string_view caption) override {
    warnings_.push_back(std::string(caption) + ": " + std::string(message));
  }
  void DoEvents() override {}

  const std::string& caption() const { return caption_; }
  // Every label shown, oldest first; the last one is on screen.
  const std::vector<std::string>& labels() const { return labels_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::string caption_;
  std::vector<std::string> labels_;
  std::vector<std::string> warnings_;
  int interval_ = 0;
};

}  // namespace olm
