// trawlix: the family's databank searching service.
//
//     trawlix [--terminal | --headless] | --help | --version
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
#include "service/service_usage.h"
#include "window/window_factory.h"

int main(int argc, char** argv) {
  bool headless = false, terminal = false;
  olm::HostSettings settings = olm::HostSettings::FromEnvironment(argv[0]);
  olm::PosixEnv env(settings);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--terminal") == 0) {
      terminal = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      const std::string help = olm::TrawlixHelp(olm::HelpWidth(env.TerminalColumns()));
      std::fwrite(help.data(), 1, help.size(), stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("trawlix %s\n", OLM_VERSION);
      return 0;
    } else {
      std::fprintf(stderr,
                   "trawlix: unknown option '%s'\nusage: trawlix [--terminal | --headless]\n",
                   argv[i]);
      return 2;
    }
  }
  if (!settings.problem.empty()) {
    std::fprintf(stderr, "trawlix: %s\n", settings.problem.c_str());
    return 2;
  }
  olm::InstallWindow(env, olm::ChooseWindowKind(env, headless, terminal), "trawlix");
  olm::Context ctx(env);
  return olm::RunService(ctx, [](std::string_view line) {
    std::fprintf(stderr, "trawlix: %.*s\n", static_cast<int>(line.size()), line.data());
  });
}
