// One context per process: the host layer and the state of every module.
#pragma once

#include "databank/data.h"
#include "messaging/file.h"
#include "messaging/io.h"
#include "module_seams.h"
#include "platform/env.h"

namespace olm {

// The local ID comes from the caller until the registry module joins the context.
struct Context {
  Context(Env& e, LocalIdSource& local_id)
      : env(e), data(e), file(e, data, local_id), io(e, data, file, local_id) {}
  Env& env;
  Data data;
  File file;
  IO io;
};

}  // namespace olm
