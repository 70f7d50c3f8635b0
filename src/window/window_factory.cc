// Choosing and making the program's window.
#include "window/window_factory.h"

#include "platform/posix_env.h"
#include "window/fltk_window.h"
#include "window/terminal_window.h"

namespace olm {

WindowKind ChooseWindowKind(bool headless, bool terminal, std::string_view display,
                            std::string_view wayland_display) {
  if (headless) return WindowKind::kHeadless;
  if (terminal) return WindowKind::kTerminal;
  if (!display.empty() || !wayland_display.empty()) return WindowKind::kDesktop;
  return WindowKind::kTerminal;
}

WindowKind ChooseWindowKind(Env& env, bool headless, bool terminal) {
  return ChooseWindowKind(headless, terminal, env.GetVariable("DISPLAY").value_or(""),
                          env.GetVariable("WAYLAND_DISPLAY").value_or(""));
}

WindowKind InstallWindow(PosixEnv& env, WindowKind kind, const std::string& program) {
  if (kind == WindowKind::kDesktop) {
    if (auto window = OpenDesktopWindow(env, env.host_events())) {
      env.SetWindow(std::move(window));
      return WindowKind::kDesktop;
    }
    kind = WindowKind::kTerminal;
  }
  const auto style =
      kind == WindowKind::kHeadless ? TerminalWindow::Style::kQuiet : TerminalWindow::StyleFor(1);
  env.SetWindow(std::make_unique<TerminalWindow>(env, program, style));
  return kind;
}

}  // namespace olm
