// The lock that a program of ours holds for as long as it runs. It lies beside the
// STATUS databank ("<App>.running.lock"), so any process of the family finds it: a
// "running" flag left Yes by a program that was killed is told from a true one (the
// lock is free), and a second copy of a program that runs once per family sees the
// first (the lock is held).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "registry/registry.h"

namespace olm {

// The family path of app's run lock.
std::string RunLockPath(Registry& registry, std::string_view app);

// Takes app's run lock for this process; nullptr when another process holds it (or the
// file cannot be made: *why then says so).
std::unique_ptr<FileLock> TakeRunLock(Env& env, Registry& registry, std::string_view app,
                                      std::string* why);

// What the registry's flag and the run lock say together.
enum class RunState {
  kNotRunning,  // the flag is not Yes
  kRunning,     // the flag is Yes and the program holds its run lock
  kStale,       // the flag is Yes, but the lock is free: the program is gone
  kUnverified,  // the flag is Yes and there is no lock (a program that keeps none)
};
RunState CheckRunState(Env& env, Registry& registry, std::string_view app);
// "running", "not running", "stale", "running (unverified)".
std::string_view RunStateText(RunState state);

}  // namespace olm
