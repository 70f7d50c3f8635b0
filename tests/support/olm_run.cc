// Running olm as a process for tests.
#include "support/olm_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/spawn.h"

namespace olm {

namespace {
// Each OlmProcess takes the next number as its tag, so successive processes on the same family
// root get their own stdin, stdout and stderr files; the counter is atomic, so tags stay distinct
// even when processes are made from several threads.
std::atomic<int> process_count{0};
}  // namespace

OlmProcess::OlmProcess(const TestFamily& family, const std::vector<std::string>& args,
                       const std::string& stdin_text, const std::vector<std::string>& env)
    : family_(family), tag_(std::to_string(++process_count)) {
  // The input file must exist before the spawn, which opens it read-only as standard input; an
  // empty stdin_text gives an empty file, so the process reads end of input at once.
  family.WriteHostFile("cli-stdin" + tag_, stdin_text);
  std::vector<std::string> argv = {OLM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnStreams streams(family.HostPathOf("cli-stdout" + tag_));
  streams.in = family.HostPathOf("cli-stdin" + tag_);
  streams.err = family.HostPathOf("cli-stderr" + tag_);
  std::vector<std::string> settings = env;
  // An OLM_ROOT in env is kept and the family's is not added; SpawnProcess drops the caller's own
  // OLM_ settings, so one of these two is the only root the process sees.
  if (std::none_of(env.begin(), env.end(),
                   [](const std::string& e) { return e.starts_with("OLM_ROOT="); })) {
    settings.push_back("OLM_ROOT=" + family.root());
  }
  pid_ = SpawnProcess(argv, settings, streams);
  // The failure does not stop the test; with pid_ at -1, Wait returns status -1 and empty output.
  if (pid_ < 0) ADD_FAILURE() << "cannot start " << OLM_BINARY;
}

// Only a process not yet reaped is killed, because Wait sets pid_ to -1.
OlmProcess::~OlmProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void OlmProcess::Signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

std::string OlmProcess::ErrorsSoFar() const {
  return family_.ReadHostFile("cli-stderr" + tag_);
}

CliRun OlmProcess::Wait(double limit_seconds) {
  CliRun run;
  if (pid_ < 0) return run;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
  int wstatus = 0;
  // While the child runs, waitpid with WNOHANG returns 0, so this polls every 5 ms until it ends
  // or the deadline passes.
  while (::waitpid(pid_, &wstatus, WNOHANG) == 0) {
    // Wait(2) on a process that hangs kills it after about 2 seconds, and its status becomes 128 +
    // 9 = 137.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The reaped number could be given to another process, so Signal and the destructor must no
  // longer use it.
  pid_ = -1;
  run.status = ExitStatus(wstatus);
  // The files are read only after the process has ended, so they hold all it wrote.
  run.out = family_.ReadHostFile("cli-stdout" + tag_);
  run.err = family_.ReadHostFile("cli-stderr" + tag_);
  return run;
}

CliRun RunOlm(const TestFamily& family, const std::vector<std::string>& args,
              const std::string& stdin_text) {
  return OlmProcess(family, args, stdin_text).Wait();
}

CliRun RunOlmWith(const TestFamily& family, const std::vector<std::string>& env,
                  const std::vector<std::string>& args, const std::string& stdin_text) {
  return OlmProcess(family, args, stdin_text, env).Wait();
}

}  // namespace olm
