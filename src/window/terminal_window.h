// The service's window where there is no display: a status on the terminal. The caption
// becomes the terminal's title and the label one status line, rewritten in place when its
// text changes; when the output is not a terminal, each new label is a line of its own
// (and the caption the first line). Quiet shows nothing at all. Warnings and wait notices
// go to standard error as a console program's do; the timer and the waits are the
// headless window's.
#pragma once

#include <string>
#include <string_view>

#include "window/console_window.h"

namespace olm {

class TerminalWindow : public ConsoleWindow {
 public:
  enum class Style { kStatusLine, kPlainLines, kQuiet };

  // Shows the status on output_fd.
  TerminalWindow(Env& env, std::string program, Style style, int output_fd = 1);
  ~TerminalWindow() override;

  // The status line on a terminal, plain lines otherwise.
  static Style StyleFor(int output_fd);

  void SetCaption(std::string_view caption) override;
  void SetLabel(std::string_view label) override;
  void ShowWarning(std::string_view message, std::string_view caption) override;
  void ShowWaiting(std::string_view what) override;

 private:
  void Write(std::string_view text);
  // Ends the status line, so that what goes to standard error starts on a line of its own.
  void EndStatusLine();

  Env& env_;
  Style style_;
  int output_fd_;
  std::string caption_;
  std::string label_;
  bool label_shown_ = false;
};

}  // namespace olm
