// The window seam: everything the service shows or asks of a desktop window, its timer,
// and the waits of its event loop. The headless window keeps what it shows in memory and
// waits on the Env (its monotonic clock and its host events), so code and tests run
// without a display, and a test's fake clock makes every wait take no time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olm {

class Env;

class Window {
 public:
  virtual ~Window() = default;
  virtual void SetCaption(std::string_view caption) = 0;
  // Sets the status label and repaints it at once.
  virtual void SetLabel(std::string_view label) = 0;
  // The timer interval in milliseconds; 0 or less stops the timer.
  virtual int TimerInterval() const = 0;
  virtual void SetTimerInterval(int milliseconds) = 0;
  // A modal box with a warning icon and one OK button; returns when it is closed.
  virtual void ShowWarning(std::string_view message, std::string_view caption) = 0;
  // Lets pending events run (timer ticks among them); never waits.
  virtual void DoEvents() = 0;
  // Tells the user, once per wait, what the program waits for (the repair of the STATUS
  // databank, another program's start): a window shows it as it sees fit; without a
  // display it goes to standard error, so a program that seems stuck says why.
  virtual void ShowWaiting(std::string_view what) { (void)what; }

  // The user closed the window, or SIGINT or SIGTERM came. Stays true once true.
  virtual bool CloseRequested() const = 0;

  enum class Wake { kTick, kEvent, kClosed };
  // Sleeps until the next timer tick is due (the interval measured from the previous
  // tick), a watched file changes (kEvent) or closing is asked (kClosed, at once when it
  // was asked before); runs pending events meanwhile. With the timer stopped, only an
  // event or the close ends the wait.
  virtual Wake WaitForTick() = 0;
  // Lets events run, sleeping until `seconds` have passed or closing is asked; never
  // spins. Timer ticks are not run from inside it: the loop that owns the window runs
  // them when it next waits.
  virtual void RunEventsFor(double seconds) = 0;
  // Adds a file (a family path) whose changes end WaitForTick with kEvent.
  virtual void WatchFile(std::string_view family_path) = 0;
};

// The timer of a window on a monotonic clock: its interval, and when the next tick is due
// (the interval counted from the previous tick, or from the timer's start).
class TickSchedule {
 public:
  int interval() const { return interval_; }
  void SetInterval(int milliseconds, double now);
  // True when a tick is due at `now`, which is then counted as taken; otherwise *wait is
  // the time left until it is (infinity while the timer is stopped).
  bool TakeTick(double now, double* wait);
  int ticks() const { return ticks_; }

 private:
  int interval_ = 0;
  bool started_ = false;
  double last_tick_ = 0;  // monotonic seconds of the previous tick (or the timer's start)
  int ticks_ = 0;
};

// A window that shows nothing: it remembers its caption, labels and warnings, and waits
// through the Env it is given.
class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(Env& env) : env_(env) {}

  void SetCaption(std::string_view caption) override { caption_ = caption; }
  void SetLabel(std::string_view label) override { labels_.emplace_back(label); }
  int TimerInterval() const override { return timer_.interval(); }
  void SetTimerInterval(int milliseconds) override;
  void ShowWarning(std::string_view message, std::string_view caption) override {
    warnings_.push_back(std::string(caption) + ": " + std::string(message));
  }
  void DoEvents() override;
  void ShowWaiting(std::string_view what) override { waits_.emplace_back(what); }
  bool CloseRequested() const override;
  Wake WaitForTick() override;
  void RunEventsFor(double seconds) override;
  void WatchFile(std::string_view family_path) override;

  const std::string& caption() const { return caption_; }
  // Every label shown, oldest first; the last one is on screen.
  const std::vector<std::string>& labels() const { return labels_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Every ShowWaiting text, oldest first.
  const std::vector<std::string>& waits() const { return waits_; }
  int ticks() const { return timer_.ticks(); }

 private:
  Env& env_;
  std::string caption_;
  std::vector<std::string> labels_;
  std::vector<std::string> warnings_;
  std::vector<std::string> waits_;
  TickSchedule timer_;
};

}  // namespace olm
