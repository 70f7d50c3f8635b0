// PLACEHOLDER: the command frame replaces this.
#include "tools/olm_main.h"

#include <cstdio>
#include <string>

#include "context.h"
#include "platform/posix_env.h"

namespace olm {

int OlmMain(int argc, char** argv) {
  PosixEnv env(HostSettings::FromEnvironment(argv[0]));
  Context ctx(env);
  if (argc == 3 && std::string(argv[1]) == "host-path") {
    std::printf("%s\n", env.HostPath(argv[2]).c_str());
    return 0;
  }
  return 2;
}

}  // namespace olm
