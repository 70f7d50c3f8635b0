// trawlix: the family's databank searching service.
//
//     trawlix [--terminal | --headless]
//
// Without a display the service shows its status on the terminal (--terminal asks for
// that); --headless shows nothing. SIGINT or SIGTERM closes it: it unregisters and exits 0.
#include <cstdio>
#include <cstring>
#include <memory>

#include "context.h"
#include "platform/posix_env.h"
#include "platform/terminal_window.h"
#include "service/service_program.h"

int main(int argc, char** argv) {
  using olm::TerminalWindow;
  TerminalWindow::Style style = TerminalWindow::StyleFor(1);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      style = TerminalWindow::Style::kQuiet;
    } else if (std::strcmp(argv[i], "--terminal") == 0) {
      style = TerminalWindow::StyleFor(1);
    } else {
      std::fprintf(stderr, "usage: trawlix [--terminal | --headless]\n");
      return 2;
    }
  }
  olm::PosixEnv env(olm::HostSettings::FromEnvironment(argv[0]));
  env.SetWindow(std::make_unique<TerminalWindow>(env, "trawlix", style));
  olm::Context ctx(env);
  return olm::RunService(ctx);
}
