// fltk_window_probe [--warn] LABEL_FILE: drives the desktop window through the window
// seam as the service does, for the desktop tests, and says on standard output what it
// did. With --warn it first shows the STATUS size warning and prints "warned" once it is
// answered. It then shows the window with the service's caption and "Ready." and prints
// "shown" after the first tick; whenever LABEL_FILE (watched) changes, it sets the label
// to its contents (code-page bytes), prints "label" and, as a long pass would, goes on
// only when a line comes on standard input. Closing ends the loop: it prints
// "closed" and exits 0. Exit status 3: no desktop window could be opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix_env.h"
#include "platform/window_loop.h"
#include "window/window_factory.h"

namespace {

constexpr char kWarningCaption[] = "OLM STATUS subsystem";
constexpr char kWarningText[] =
    "The STATUS databank size has been determined to be too big (over 30k), which would "
    "otherwise cause this application to stop responding. \r\n\r\nThis application will now "
    "wait until the error is repaired and then resume loading.\r\n\r\nPress OK to begin.";

}  // namespace

int main(int argc, char** argv) {
  bool warn = argc > 1 && std::strcmp(argv[1], "--warn") == 0;
  if (argc != (warn ? 3 : 2)) {
    std::fprintf(stderr, "usage: fltk_window_probe [--warn] LABEL_FILE\n");
    return 2;
  }
  olm::PosixEnv env(olm::HostSettings::FromEnvironment(argv[0]));
  if (olm::InstallWindow(env, olm::ChooseWindowKind(env, false, false), "probe") !=
      olm::WindowKind::kDesktop) {
    return 3;
  }
  const std::string label_file = env.FamilyPathOfHost(argv[argc - 1]);
  auto say = [](const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
  };
  olm::Window& window = env.window();
  window.SetTimerInterval(1);
  if (warn) {
    window.ShowWarning(kWarningText, kWarningCaption);
    say("warned");
  }
  window.SetCaption("OLM Databank searching service v204");
  window.WatchFile(label_file);
  std::string label;
  olm::RunUntilClosed(window, [&](olm::Window::Wake wake) {
    if (window.TimerInterval() == 1) say("shown");
    window.SetTimerInterval(1000);
    if (wake == olm::Window::Wake::kEvent && env.ReadFile(label_file, &label)) {
      window.SetLabel(label);
      say("label");
      char go[16];
      if (std::fgets(go, sizeof go, stdin) == nullptr) return;
    }
  });
  say("closed");
  return 0;
}
