// Choosing and making the program's window; the desktop window comes from the window
// module, loaded only here and only when that window is to be shown.
#include "window/window_factory.h"

#include <cstdio>
#include <cstring>

#include "platform/posix_env.h"
#include "platform/program_module.h"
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

namespace {

// The desktop window from the window module; nullptr when the display cannot be opened,
// and also, said on standard error, when the module cannot be used.
std::unique_ptr<Window> OpenDesktopWindow(PosixEnv& env, const std::string& program) {
#if OLM_HAVE_FLTK
  std::string file;
  std::string why;
  auto cannot = [&] {
    std::fprintf(stderr,
                 "%s: no desktop window: cannot use %s: %s; showing the status on the "
                 "terminal\n",
                 program.c_str(), file.c_str(), why.c_str());
    return nullptr;
  };
  using VersionFn = const char* (*)();
  auto version = reinterpret_cast<VersionFn>(
      LoadProgramModuleSymbol(OLM_WINDOW_MODULE, kWindowModuleVersionEntry, &file, &why));
  if (version == nullptr) return cannot();
  if (std::strcmp(version(), OLM_VERSION) != 0) {
    why = std::string("it belongs to version ") + version() + ", this program to " + OLM_VERSION;
    return cannot();
  }
  using OpenFn = Window* (*)(Env*, HostEvents*);
  auto open = reinterpret_cast<OpenFn>(
      LoadProgramModuleSymbol(OLM_WINDOW_MODULE, kOpenDesktopWindowEntry, &file, &why));
  if (open == nullptr) return cannot();
  return std::unique_ptr<Window>(open(&env, &env.host_events()));
#else
  (void)env;
  (void)program;
  return nullptr;
#endif
}

}  // namespace

WindowKind InstallWindow(PosixEnv& env, WindowKind kind, const std::string& program) {
  if (kind == WindowKind::kDesktop) {
    if (auto window = OpenDesktopWindow(env, program)) {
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
