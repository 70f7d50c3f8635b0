// One context per process: the host layer and the state of every module.
#pragma once

#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/io.h"
#include "platform/env.h"
#include "registry/registry.h"

namespace olm {

struct Context {
  explicit Context(Env& e)
      : env(e), data(e), file(e, data, status), io(e, data, file, status),
        status(e, data, file) {}
  Env& env;
  Data data;
  File file;
  IO io;
  Registry status;
};

}  // namespace olm
