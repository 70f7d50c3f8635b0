// Warning boxes and wait notices of a command-line program, on standard error.
#include "window/console_window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/env.h"

namespace olm {

namespace {

// How often the wait for Enter looks for a close signal: a close must not wait for a
// key, and the host's event wait does not watch standard input.
constexpr int kEnterLookMs = 250;

// Family text (code-page bytes, CR LF line ends) as the terminal expects it.
std::string ForTerminal(Env& env, std::string_view text) {
  std::string utf8 = env.code_page().ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

ConsoleWindow::ConsoleWindow(Env& env, std::string program)
    : HeadlessWindow(env), env_(env), program_(std::move(program)) {}

void ConsoleWindow::ShowWarning(std::string_view message, std::string_view caption) {
  HeadlessWindow::ShowWarning(message, caption);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n%s\n", program_.c_str(), ForTerminal(env_, caption).c_str(),
               ForTerminal(env_, message).c_str());
  if (::isatty(STDIN_FILENO)) WaitForEnter();
}

void ConsoleWindow::ShowWaiting(std::string_view what) {
  HeadlessWindow::ShowWaiting(what);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: waiting for %s\n", program_.c_str(), ForTerminal(env_, what).c_str());
}

void ConsoleWindow::WaitForEnter() {
  std::fprintf(stderr, "(press Enter)\n");
  while (!env_.CloseRequested()) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, kEnterLookMs) <= 0) continue;
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n <= 0 || c == '\n') return;  // end of input counts as Enter
  }
}

}  // namespace olm
