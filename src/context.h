// One context per process: the host layer and the state of every module.
#pragma once

#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/io.h"
#include "module_seams.h"
#include "platform/env.h"
#include "registry/registry.h"

namespace olm {

// File and IO ask the registry (status) for the local ID and the registry logs through
// File: each holds a reference to a member built before or after it, and no constructor
// calls through one.
struct Context {
  explicit Context(Env& e)
      : env(e), data(e), file(e, data, status), io(e, data, file, status), status(e, data, file) {}
  Env& env;
  Data data;
  File file;
  IO io;
  Registry status;
};

}  // namespace olm
