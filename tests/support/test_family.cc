// A throw-away family root for tests.
#include "support/test_family.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/expect_ok.h"

namespace olm {

TestFamily::TestFamily() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/olm-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so tmpl then names the folder it made.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
}

TestFamily::~TestFamily() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ec);
}

bool WriteFamilyFile(Env& env, const std::string& path, const std::string& contents) {
  // Deleting first makes the append write exactly these bytes; the error is ignored because the
  // file may not exist.
  env.DeleteFile(path).IgnoreError();
  EXPECT_OK(env.CreateFolder(ParentOf(path)));
  return env.AppendFile(path, contents).ok();
}

std::string ReadFamilyFile(Env& env, const std::string& path) {
  std::string contents;
  // A file that cannot be read leaves contents empty.
  env.ReadFile(path, &contents).IgnoreError();
  return contents;
}

std::string ParentOf(const std::string& path) {
  size_t cut = path.rfind('\\');
  // "C:\\OLM\\STATUS" gives "C:\\OLM"; "STATUS" gives "".
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::vector<std::string> LogMessagesIn(const std::string& log) {
  std::vector<std::string> messages;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    // A stamp: "MM-DD-YYYY HH:MM:SS", the fraction, "| ".
    size_t bar = line.find("| ");
    // bar >= 19 ensures the line reaches the indices checked; "07-14-2004 12:00:00.50| Opened"
    // gives "Opened", and a line without this shape stays whole.
    bool stamped = bar != std::string::npos && bar >= 19 && line[2] == '-' && line[5] == '-' &&
                   line[10] == ' ' && line[13] == ':';
    messages.push_back(stamped ? line.substr(bar + 2) : line);
    // Skipping two bytes passes the CRLF; after the last line pos reaches or passes the size, so a
    // trailing CRLF adds no empty message.
    pos = end + 2;
  }
  return messages;
}

HostSettings TestFamily::Settings(std::string program) const {
  HostSettings s;
  s.olm_root = root_;
  s.program_name = std::move(program);
  return s;
}

void TestFamily::WriteHostFile(const std::string& rel, const std::string& contents) const {
  std::filesystem::path p(HostPathOf(rel));
  // Missing parent folders are made first; trunc replaces any file already there.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string TestFamily::ReadHostFile(const std::string& rel) const {
  std::ifstream in(HostPathOf(rel), std::ios::binary);
  std::ostringstream s;
  // A missing file gives an empty string.
  s << in.rdbuf();
  return s.str();
}

bool TestFamily::HostFileExists(const std::string& rel) const {
  struct stat st;
  // This is also true for a folder.
  return ::stat(HostPathOf(rel).c_str(), &st) == 0;
}

}  // namespace olm
