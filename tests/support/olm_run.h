// Running the olm program as a process on a throw-away family root.
#pragma once

#include <string>
#include <vector>

#include "support/test_family.h"

namespace olm {

struct CliRun {
  int status = -1;
  std::string out, err;
};

// Runs olm with OLM_ROOT set to the family root (and no other OLM_ setting of the
// caller's environment), stdin_text on its standard input.
CliRun RunOlm(const TestFamily& family, const std::vector<std::string>& args,
              const std::string& stdin_text = "");

}  // namespace olm
