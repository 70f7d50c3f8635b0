// Running olm as a process for tests.
#include "support/olm_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

extern char** environ;

namespace olm {

namespace {
std::atomic<int> process_count{0};
}  // namespace

OlmProcess::OlmProcess(const TestFamily& family, const std::vector<std::string>& args,
                       const std::string& stdin_text)
    : family_(family), tag_(std::to_string(++process_count)) {
  family.WriteHostFile("cli-stdin" + tag_, stdin_text);
  std::vector<std::string> env_texts = {"OLM_ROOT=" + family.root()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with("OLM_")) continue;
    env_texts.emplace_back(*e);
  }
  std::vector<char*> env;
  for (std::string& s : env_texts) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_texts = {OLM_BINARY};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_texts) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, family.HostPathOf("cli-stdin" + tag_).c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, family.HostPathOf("cli-stdout" + tag_).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, family.HostPathOf("cli-stderr" + tag_).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << OLM_BINARY;
  }
  posix_spawn_file_actions_destroy(&actions);
}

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
  while (::waitpid(pid_, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = family_.ReadHostFile("cli-stdout" + tag_);
  run.err = family_.ReadHostFile("cli-stderr" + tag_);
  return run;
}

CliRun RunOlm(const TestFamily& family, const std::vector<std::string>& args,
              const std::string& stdin_text) {
  return OlmProcess(family, args, stdin_text).Wait();
}

}  // namespace olm
