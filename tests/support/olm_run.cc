// Running olm as a process for tests.
#include "support/olm_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

extern char** environ;

namespace olm {

CliRun RunOlm(const TestFamily& family, const std::vector<std::string>& args,
              const std::string& stdin_text) {
  family.WriteHostFile("cli-stdin", stdin_text);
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
  posix_spawn_file_actions_addopen(&actions, 0, family.HostPathOf("cli-stdin").c_str(), O_RDONLY,
                                   0);
  posix_spawn_file_actions_addopen(&actions, 1, family.HostPathOf("cli-stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, family.HostPathOf("cli-stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  CliRun run;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << OLM_BINARY;
    return run;
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = family.ReadHostFile("cli-stdout");
  run.err = family.ReadHostFile("cli-stderr");
  return run;
}

}  // namespace olm
