// Support for the benchmarks: a throw-away family root in the system's temporary folder,
// so a benchmark never touches a real family.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/posix_env.h"

namespace olm::bench {

// A set-up call a benchmark cannot go on without; a failure ends the run with its reason.
inline void CheckOk(const Status& s) {
  if (!s.ok()) throw std::runtime_error(s.ToString());
}

class TempFamily {
 public:
  TempFamily() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/olm-bench-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~TempFamily() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFamily(const TempFamily&) = delete;
  TempFamily& operator=(const TempFamily&) = delete;

  HostSettings Settings() const {
    HostSettings s;
    s.olm_root = root_;
    s.program_name = "olm_bench";
    return s;
  }

 private:
  std::string root_;
};

}  // namespace olm::bench
