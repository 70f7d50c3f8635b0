// PLACEHOLDER: drive_x only, exact case; the full mapping replaces this.
#include "platform/family_paths.h"

#include <sys/stat.h>

namespace olm {

FamilyPaths::FamilyPaths(std::string root, const CodePage& code_page)
    : root_(std::move(root)), code_page_(code_page) {}

std::string FamilyPaths::Normalise(std::string_view path, std::string_view current_folder) const {
  std::string p(path);
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') return {};
  if (!(p.size() >= 2 && p[1] == ':')) {
    if (!p.empty() && (p[0] == '\\' || p[0] == '/')) p = "C:" + p;
    else p = std::string(current_folder) + "\\" + p;
  }
  std::string drive = std::string(1, static_cast<char>(toupper(p[0]))) + ":";
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 2; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '\\' || p[i] == '/') {
      if (cur == "..") { if (!parts.empty()) parts.pop_back(); }
      else if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else cur += p[i];
  }
  std::string out = drive;
  for (auto& c : parts) out += "\\" + c;
  if (parts.empty()) out += "\\";
  return out;
}

std::string FamilyPaths::DriveFolder(char letter) const {
  char l = static_cast<char>(tolower(letter));
  if (l == 'z') return "";
  std::string d = root_ + "/drive_" + l;
  ::mkdir(root_.c_str(), 0777);
  ::mkdir(d.c_str(), 0777);
  return d;
}

std::string FamilyPaths::ToHost(std::string_view path, std::string_view current_folder) const {
  return MapExact(path, current_folder);
}

std::string FamilyPaths::MapExact(std::string_view path, std::string_view current_folder) const {
  std::string n = Normalise(path, current_folder);
  if (n.empty()) return {};
  std::string host = DriveFolder(n[0]);
  for (size_t i = 2; i < n.size(); ++i) host += n[i] == '\\' ? '/' : n[i];
  if (!host.empty() && host.back() == '/' && host.size() > 1) host.pop_back();
  return host.empty() ? "/" : host;
}

std::string FamilyPaths::ToFamily(std::string_view host_path) const {
  std::string out = "Z:";
  for (char c : host_path) out += c == '/' ? '\\' : c;
  return out;
}

}  // namespace olm
