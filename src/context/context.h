// One context per process: the host layer and the state of every module.
#pragma once

#include "databank/data.h"
#include "family/module_seams.h"
#include "messaging/file.h"
#include "messaging/io.h"
#include "platform/env.h"
#include "registry/registry.h"

namespace olm {

// The modules are built bottom up, each from modules built before it. The one question
// that runs upwards, the local ID that messaging stamps on what it sends, is put to the
// context, which is whole before any member is built, and answered by the registry.
struct Context : LocalIdSource {
  explicit Context(Env& e)
      : env(e), data(e), file(e, data, *this), registry(e, data, file), io(e, data, file, *this) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  std::string GetLocalID() override { return registry.GetLocalID(); }

  Env& env;
  Data data;
  File file;
  Registry registry;
  IO io;
};

}  // namespace olm
