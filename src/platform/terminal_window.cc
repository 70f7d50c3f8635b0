// The terminal status. Texts of the family are code-page bytes; the terminal gets UTF-8.
#include "platform/terminal_window.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/env.h"

namespace olm {

TerminalWindow::TerminalWindow(Env& env, Style style, int output_fd, int error_fd, int input_fd)
    : HeadlessWindow(env),
      env_(env),
      style_(style),
      output_fd_(output_fd),
      error_fd_(error_fd),
      input_fd_(input_fd) {
  // Process state: a reader of the status that goes away must not end the service, so
  // a broken pipe is an ordinary write error here rather than a fatal signal.
  if (style_ != Style::kQuiet) ::signal(SIGPIPE, SIG_IGN);
}

TerminalWindow::~TerminalWindow() {
  // Leaves the cursor below the status line.
  if (style_ == Style::kStatusLine && label_shown_) Write(output_fd_, "\n");
}

TerminalWindow::Style TerminalWindow::StyleFor(int output_fd) {
  return ::isatty(output_fd) ? Style::kStatusLine : Style::kPlainLines;
}

void TerminalWindow::SetCaption(std::string_view caption) {
  if (caption == caption_) return;
  caption_ = caption;
  const std::string text = env_.code_page().ToUtf8(caption);
  if (style_ == Style::kStatusLine) {
    Write(output_fd_, "\x1b]0;" + text + "\x07");
  } else if (style_ == Style::kPlainLines) {
    Write(output_fd_, text + "\n");
  }
}

void TerminalWindow::SetLabel(std::string_view label) {
  // Every polling pass sets the label; only a change is shown.
  if (label_shown_ && label == label_) return;
  label_ = label;
  label_shown_ = true;
  const std::string text = env_.code_page().ToUtf8(label);
  if (style_ == Style::kStatusLine) {
    Write(output_fd_, "\r\x1b[K" + text);
  } else if (style_ == Style::kPlainLines) {
    Write(output_fd_, text + "\n");
  }
}

void TerminalWindow::ShowWarning(std::string_view message, std::string_view caption) {
  std::string text = env_.code_page().ToUtf8(caption) + ": " + env_.code_page().ToUtf8(message);
  // The message's own line breaks are CR LF; the terminal wants LF.
  std::string lines;
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  if (style_ == Style::kStatusLine && label_shown_) Write(output_fd_, "\n");
  Write(error_fd_, lines + "\n");
  // OK is Enter, when someone is there to press it.
  if (::isatty(input_fd_)) {
    Write(error_fd_, "[Press Enter]\n");
    char c;
    while (::read(input_fd_, &c, 1) == 1 && c != '\n') {
    }
  }
  label_shown_ = false;  // the status line starts afresh below the box
}

void TerminalWindow::Write(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed terminal is no reason to stop the service
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace olm
