// PLACEHOLDER until program start lands.
#include "platform/posix_env.h"

namespace olm {

void PosixEnv::StartProgram(std::string_view, int) {}

}  // namespace olm
