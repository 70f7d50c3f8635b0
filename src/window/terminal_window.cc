// The terminal status. Texts of the family are code-page bytes; the terminal gets UTF-8.
#include "window/terminal_window.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/env.h"

namespace olm {

TerminalWindow::TerminalWindow(Env& env, std::string program, Style style, int output_fd)
    : ConsoleWindow(env, std::move(program)), env_(env), style_(style), output_fd_(output_fd) {
  // Process state: a reader of the status that goes away must not end the service, so
  // a broken pipe is an ordinary write error here rather than a fatal signal.
  if (style_ != Style::kQuiet) ::signal(SIGPIPE, SIG_IGN);
}

TerminalWindow::~TerminalWindow() {
  EndStatusLine();
}

TerminalWindow::Style TerminalWindow::StyleFor(int output_fd) {
  return ::isatty(output_fd) ? Style::kStatusLine : Style::kPlainLines;
}

void TerminalWindow::SetCaption(std::string_view caption) {
  if (caption == caption_) return;
  caption_ = caption;
  const std::string text = env_.code_page().ToUtf8(caption);
  if (style_ == Style::kStatusLine) {
    Write("\x1b]0;" + text + "\x07");
  } else if (style_ == Style::kPlainLines) {
    Write(text + "\n");
  }
}

void TerminalWindow::SetLabel(std::string_view label) {
  // Every polling pass sets the label; only a change is shown.
  if (label_shown_ && label == label_) return;
  label_ = label;
  label_shown_ = true;
  const std::string text = env_.code_page().ToUtf8(label);
  if (style_ == Style::kStatusLine) {
    Write("\r\x1b[K" + text);
  } else if (style_ == Style::kPlainLines) {
    Write(text + "\n");
  }
}

void TerminalWindow::ShowWarning(std::string_view message, std::string_view caption) {
  EndStatusLine();
  ConsoleWindow::ShowWarning(message, caption);
}

void TerminalWindow::ShowWaiting(std::string_view what) {
  EndStatusLine();
  ConsoleWindow::ShowWaiting(what);
}

void TerminalWindow::EndStatusLine() {
  if (style_ == Style::kStatusLine && label_shown_) Write("\n");
  label_shown_ = false;  // the next label starts a new status line
}

void TerminalWindow::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(output_fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed terminal is no reason to stop the service
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace olm
