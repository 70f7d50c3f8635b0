// trawlix: the family's databank searching service.
//
//     trawlix [--terminal | --headless]
//
// With a display (DISPLAY or WAYLAND_DISPLAY) the service shows its desktop window;
// without one its status on the terminal (--terminal asks for that); --headless shows
// nothing. SIGINT or SIGTERM closes it: it unregisters and exits 0. It says on standard
// error when it starts and stops (the journal of a service), and exits 3 when another
// Trawlix already serves the family.
#include <cstdio>
#include <cstring>
#include <memory>

#include "context/context.h"
#include "platform/posix_env.h"
#include "service/service_program.h"
#include "window/window_factory.h"

int main(int argc, char** argv) {
  bool headless = false, terminal = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--terminal") == 0) {
      terminal = true;
    } else {
      std::fprintf(stderr, "usage: trawlix [--terminal | --headless]\n");
      return 2;
    }
  }
  olm::PosixEnv env(olm::HostSettings::FromEnvironment(argv[0]));
  olm::InstallWindow(env, olm::ChooseWindowKind(env, headless, terminal), "trawlix");
  olm::Context ctx(env);
  return olm::RunService(ctx, [](std::string_view line) {
    std::fprintf(stderr, "trawlix: %.*s\n", static_cast<int>(line.size()), line.data());
  });
}
