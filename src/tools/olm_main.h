// The olm command-line tool.
#pragma once

namespace olm {

int OlmMain(int argc, char** argv);

}  // namespace olm
