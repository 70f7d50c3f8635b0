// Run locks: taken by a running program, looked at without waiting by everyone else.
#include "registry/run_lock.h"

namespace olm {

std::string RunLockPath(Registry& registry, std::string_view app) {
  if (registry.status_path().empty()) registry.LocateStatusDatabank();
  const std::string& status = registry.status_path();
  const size_t cut = status.rfind('\\');
  const std::string folder = cut == std::string::npos ? std::string() : status.substr(0, cut + 1);
  return folder + std::string(app) + ".running.lock";
}

std::unique_ptr<FileLock> TakeRunLock(Env& env, Registry& registry, std::string_view app,
                                      std::string* why) {
  const std::string path = RunLockPath(registry, app);
  // A look of `olm status` holds the lock for a moment: a few tries tell it from a
  // program that holds it for good.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The lock file is made empty when missing; an existing one is left as it is.
    if (Status s = env.AppendFile(path, ""); !s.ok()) {
      *why = "cannot make its run lock " + env.HostPath(path) + ": " + s.ToString();
      return nullptr;
    }
    bool busy = false;
    if (auto lock = env.TryLockFile(path, &busy)) return lock;
    env.Sleep(0.02);
  }
  *why = "another " + std::string(app) + " holds " + env.HostPath(path);
  return nullptr;
}

RunState CheckRunState(Env& env, Registry& registry, std::string_view app) {
  if (!registry.IsRunning(app)) return RunState::kNotRunning;
  // Held a moment only; a program starting meanwhile tries again.
  bool busy = false;
  if (env.TryLockFile(RunLockPath(registry, app), &busy)) return RunState::kStale;
  return busy ? RunState::kRunning : RunState::kUnverified;
}

std::string_view RunStateText(RunState state) {
  switch (state) {
    case RunState::kNotRunning:
      return "not running";
    case RunState::kRunning:
      return "running";
    case RunState::kStale:
      return "stale";
    case RunState::kUnverified:
      return "running (unverified)";
  }
  return "";
}

}  // namespace olm
