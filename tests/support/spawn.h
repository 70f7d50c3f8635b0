// Starting programs as processes for the end-to-end tests: the one place that builds an
// argument vector and an environment and hands the standard streams to files; and
// whether a process is held up by a file lock.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace olm {

struct SpawnStreams {
  // Standard output and error into one file, started anew; nothing on standard input.
  explicit SpawnStreams(std::string out_file) : out(std::move(out_file)) {}

  std::string in = "/dev/null";  // a file read as standard input
  std::string out;               // standard output goes to this file
  std::string err;               // standard error too; empty: the same file as out
  bool append = false;           // add to the files rather than start them anew
};

// Starts argv[0] (a path) with argv. Its environment is env followed by the caller's, less
// the caller's OLM_ settings, so that a test's family root is the only one it sees. The
// process number, or -1 when it could not be started.
pid_t SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const SpawnStreams& streams);

// Whether process pid comes to wait for a file lock it has not got (a "->" line of
// /proc/locks), looked for until `seconds` pass.
bool SeenWaitingForALock(pid_t pid, double seconds);

// The exit status that waitpid reported: the code it exited with, or 128 + the signal
// that ended it, as a shell gives it.
int ExitStatus(int wait_status);

}  // namespace olm
