// One context per process: the host layer and the state of every module, built in a
// fixed order. Messaging takes the local ID from the registry, and the registry logs
// through messaging's log writer; each sees the other only through its narrow seam.
#pragma once

#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/io.h"
#include "platform/env.h"
#include "registry/registry.h"

namespace olm {

struct Context {
  // `status` is built last; File and IO only keep a reference to it until they run.
  explicit Context(Env& e)
      : env(e), data(e), file(e, data, status), io(e, data, file, status), status(e, data, file) {}
  Env& env;
  Data data;
  File file;
  IO io;
  Registry status;
};

}  // namespace olm
