// posix_spawn with files for the standard streams, and what a process waits for.
#include "support/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string_view>
#include <thread>

// The caller's own environment, which SpawnProcess copies minus its OLM_ entries.
extern char** environ;

namespace olm {

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const SpawnStreams& streams) {
  // With env {OLM_ROOT=/t} and a caller holding OLM_ROOT=/x and PATH, the child gets OLM_ROOT=/t
  // followed by PATH.
  std::vector<std::string> env_texts = env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("OLM_")) env_texts.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& s : env_texts) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawn takes non-const char pointers, so these copies are made, and they must outlive the
  // call because args and envp point into them.
  std::vector<std::string> argv_texts = argv;
  std::vector<char*> args;
  for (std::string& s : argv_texts) args.push_back(s.data());
  args.push_back(nullptr);

  // One mode serves both output files: append adds to them, otherwise they are truncated.
  const int mode = O_WRONLY | O_CREAT | (streams.append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), mode, 0644);
  if (streams.err.empty()) {
    // File actions run in order, so fd 1 is already open here and standard error shares the output
    // file and its offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(), mode, 0644);
  }
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path; it returns an error number instead
  // of setting errno.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool SeenWaitingForALock(pid_t pid, double seconds) {
  // Spaces around the number keep pid 12 from matching 123; a line with "->" is a lock request
  // that waits.
  const std::string number = " " + std::to_string(pid) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("->") != std::string::npos && line.find(number) != std::string::npos) {
        return true;
      }
    }
    // The deadline is checked only after a full scan, so even zero seconds reads /proc/locks once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int ExitStatus(int wait_status) {
  // exit(3) gives 3; a process ended by SIGTERM gives 128 + 15 = 143.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace olm
