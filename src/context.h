// One context per process: the host layer and the state of every module.
#pragma once

#include "databank/data.h"
#include "platform/env.h"

namespace olm {

struct Context {
  explicit Context(Env& e) : env(e), data(e) {}
  Env& env;
  Data data;
};

}  // namespace olm
