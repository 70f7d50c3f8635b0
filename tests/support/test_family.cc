// A throw-away family root for tests.
#include "support/test_family.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace olm {

TestFamily::TestFamily() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/olm-test-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
}

TestFamily::~TestFamily() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

HostSettings TestFamily::Settings(std::string program) const {
  HostSettings s;
  s.olm_root = root_;
  s.program_name = std::move(program);
  return s;
}

void TestFamily::WriteHostFile(const std::string& rel, const std::string& contents) const {
  std::filesystem::path p(HostPathOf(rel));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string TestFamily::ReadHostFile(const std::string& rel) const {
  std::ifstream in(HostPathOf(rel), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TestFamily::HostFileExists(const std::string& rel) const {
  struct stat st;
  return ::stat(HostPathOf(rel).c_str(), &st) == 0;
}

}  // namespace olm
