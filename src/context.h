// One context per process: the host layer and the state of every module.
#pragma once

#include "databank/data.h"
#include "messaging/file.h"
#include "platform/env.h"

namespace olm {

struct Context {
  explicit Context(Env& e) : env(e), data(e), file(e, data) {}
  Env& env;
  Data data;
  File file;
};

}  // namespace olm
