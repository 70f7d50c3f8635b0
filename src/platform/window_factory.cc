// Choosing and making the program's window.
#include "platform/window_factory.h"

#include "platform/fltk_window.h"
#include "platform/posix_env.h"

namespace olm {

// Checks run in a fixed order: the headless flag wins over the terminal flag, and only with
// neither does the environment decide, so any non-empty DISPLAY or WAYLAND_DISPLAY gives kDesktop
// and two empty ones give kTerminal.
WindowKind ChooseWindowKind(bool headless, bool terminal, std::string_view display,
                            std::string_view wayland_display) {
  if (headless) return WindowKind::kHeadless;
  if (terminal) return WindowKind::kTerminal;
  if (!display.empty() || !wayland_display.empty()) return WindowKind::kDesktop;
  return WindowKind::kTerminal;
}

// An unset variable counts as empty.
WindowKind ChooseWindowKind(Env& env, bool headless, bool terminal) {
  return ChooseWindowKind(headless, terminal, env.GetVariable("DISPLAY").value_or(""),
                          env.GetVariable("WAYLAND_DISPLAY").value_or(""));
}

WindowKind InstallWindow(PosixEnv& env, WindowKind kind) {
  if (kind == WindowKind::kDesktop) {
    // When the desktop window cannot be opened, the kind drops to kTerminal. Terminal and headless
    // kinds both install a HeadlessWindow here, so the returned kind is the only way the caller
    // learns which one it got.
    if (auto window = OpenDesktopWindow(env, env.host_events())) {
      env.set_window(std::move(window));
      return WindowKind::kDesktop;
    }
    kind = WindowKind::kTerminal;
  }
  env.set_window(std::make_unique<HeadlessWindow>(env));
  return kind;
}

}  // namespace olm
