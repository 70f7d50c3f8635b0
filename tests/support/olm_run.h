// Running the olm program as a process on a throw-away family root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_family.h"

namespace olm {

struct CliRun {
  int status = -1;
  std::string out, err;
};

// One olm process, started with OLM_ROOT set to the family root (and no other OLM_
// setting of the caller's environment, but those of env: "NAME=VALUE", an OLM_ROOT there
// replacing the family's) and stdin_text on its standard input; its standard output and
// error go to files of their own in the root.
class OlmProcess {
 public:
  OlmProcess(const TestFamily& family, const std::vector<std::string>& args,
             const std::string& stdin_text = "", const std::vector<std::string>& env = {});
  ~OlmProcess();  // kills a process not waited for
  OlmProcess(const OlmProcess&) = delete;
  OlmProcess& operator=(const OlmProcess&) = delete;

  void Signal(int sig) const;
  // What it has written to standard error so far.
  std::string ErrorsSoFar() const;
  // Waits for its end; after limit_seconds it is killed (status 128 + SIGKILL), so a
  // process that should have ended fails its test instead of hanging it.
  CliRun Wait(double limit_seconds = 120);

 private:
  const TestFamily& family_;
  std::string tag_;
  pid_t pid_ = -1;
};

// Runs olm to its end.
CliRun RunOlm(const TestFamily& family, const std::vector<std::string>& args,
              const std::string& stdin_text = "");
// Runs olm to its end with more settings (see OlmProcess).
CliRun RunOlmWith(const TestFamily& family, const std::vector<std::string>& env,
                  const std::vector<std::string>& args, const std::string& stdin_text = "");

}  // namespace olm
