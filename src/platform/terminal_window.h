// The service's window where there is no display: a status on the terminal. The caption
// becomes the terminal's title and the label one status line, rewritten in place when its
// text changes; when the output is not a terminal, each new label is a line of its own
// (and the caption the first line). Quiet shows nothing at all. The timer and the waits
// are the headless window's.
#pragma once

#include <string>
#include <string_view>

#include "platform/window.h"

namespace olm {

class TerminalWindow : public HeadlessWindow {
 public:
  enum class Style { kStatusLine, kPlainLines, kQuiet };

  // Shows on output_fd, warnings on error_fd; a warning waits for Enter on input_fd when
  // that is a terminal.
  TerminalWindow(Env& env, Style style, int output_fd = 1, int error_fd = 2, int input_fd = 0);
  ~TerminalWindow() override;

  // The status line on a terminal, plain lines otherwise.
  static Style StyleFor(int output_fd);

  void SetCaption(std::string_view caption) override;
  void SetLabel(std::string_view label) override;
  void ShowWarning(std::string_view message, std::string_view caption) override;

 private:
  void Write(int fd, std::string_view text);

  Env& env_;
  Style style_;
  int output_fd_, error_fd_, input_fd_;
  std::string caption_;
  std::string label_;
  bool label_shown_ = false;
};

}  // namespace olm
