// Family paths on the host: normalising "C:\..." texts, finding each drive's host folder
// under the root, mapping names through the code page, finding existing names ignoring
// case, and naming host paths as family paths.
#include "platform/family_paths.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace olm {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Joins host path pieces with one "/" (the Z: folder "/" already ends in one).
void AppendHost(std::string* host, std::string_view name) {
  if (host->empty() || host->back() != '/') host->push_back('/');
  host->append(name);
}

std::string JoinHost(std::string host, std::string_view name) {
  AppendHost(&host, name);
  return host;
}

bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RealPath(const std::string& host) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(host.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string();
}

// The components of an absolute host path, with "." and empty pieces dropped and ".."
// taken back (never above "/").
std::vector<std::string_view> HostComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  return parts;
}

std::string JoinComponents(const std::vector<std::string_view>& parts, size_t count) {
  std::string out = "/";
  for (size_t i = 0; i < count; ++i) AppendHost(&out, parts[i]);
  return out;
}

// The host path with symbolic links resolved, so it can be compared with the resolved
// drive folders. A path that does not exist (yet) is resolved as far as it exists.
std::string ResolveAsFarAsExists(const std::vector<std::string_view>& parts) {
  for (size_t n = parts.size();; --n) {
    std::string real = RealPath(JoinComponents(parts, n));
    if (!real.empty()) {
      for (size_t i = n; i < parts.size(); ++i) AppendHost(&real, parts[i]);
      return real;
    }
    if (n == 0) return JoinComponents(parts, parts.size());
  }
}

// The part of path below folder ("" when they are the same); false when folder does not
// hold path.
bool RemainderUnder(std::string_view path, std::string_view folder, std::string_view* rest) {
  if (folder == "/") {
    *rest = path.substr(1);
    return true;
  }
  if (path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) {
    *rest = {};
    return true;
  }
  if (path[folder.size()] != '/') return false;
  *rest = path.substr(folder.size() + 1);
  return true;
}

}  // namespace

FamilyPaths::FamilyPaths(std::string root, const CodePage& code_page)
    : root_(std::move(root)), code_page_(code_page) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

namespace {
constexpr std::string_view kEmpty = "an empty path";
constexpr std::string_view kNetwork = "a network path";
constexpr std::string_view kColon = "a colon that does not follow a drive letter";
constexpr std::string_view kNul = "a NUL byte";
constexpr std::string_view kLongName = "a name over 255 bytes";
constexpr std::string_view kLongPath = "a path over 4095 bytes";
constexpr size_t kNameMax = 255;   // bytes of one host name
constexpr size_t kPathMax = 4095;  // bytes of a host path, its NUL not counted
}  // namespace

std::string_view FamilyPaths::Split(std::string_view path, std::string_view current_folder,
                                    char* drive, std::vector<std::string_view>* components) const {
  if (path.empty()) return kEmpty;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return kNetwork;
  // A colon names a drive only as the second character behind a letter; anything else
  // (NUL:, CC:\x, :\x) is no name on Windows, and must not fall back to a relative one.
  if (const size_t colon = path.find(':', 2); colon != std::string_view::npos) return kColon;
  if (!path.empty() && path[0] == ':') return kColon;
  if (path.find('\0') != std::string_view::npos) return kNul;
  std::string_view rest;
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsAsciiLetter(path[0])) return kColon;
    // "C:name" (no separator after the drive) is taken from the drive's root: there is
    // no current folder per drive here.
    *drive = ToUpperAscii(path[0]);
    rest = path.substr(2);
  } else if (IsSeparator(path[0])) {
    *drive = 'C';
    rest = path;
  } else {
    // Relative: the current folder's components first. Without a current folder (or
    // with one that is itself relative) the base is the root of drive C.
    if (current_folder.empty()) {
      *drive = 'C';
    } else if (std::string_view why = Split(current_folder, {}, drive, components); !why.empty()) {
      return why;
    }
    rest = path;
  }
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view piece = rest.substr(start, end - start);
    if (piece == "..") {
      if (!components->empty()) components->pop_back();  // clamped at the drive root
    } else if (!piece.empty() && piece != ".") {
      components->push_back(piece);
    }
    start = end + 1;
  }
  return {};
}

std::string FamilyPaths::Normalise(std::string_view path, std::string_view current_folder) const {
  char drive;
  std::vector<std::string_view> components;
  if (!Split(path, current_folder, &drive, &components).empty()) return {};
  std::string out{drive, ':'};
  for (std::string_view c : components) {
    out.push_back('\\');
    out.append(c);
  }
  if (components.empty()) out.push_back('\\');
  return out;
}

std::string FamilyPaths::DriveFolder(char letter) const {
  if (!IsAsciiLetter(letter)) return {};
  const char l = ToLowerAscii(letter);
  std::string& cached = drive_folders_[static_cast<size_t>(l - 'a')];
  if (!cached.empty()) return cached;

  std::string dosdevice = JoinHost(root_, std::string("dosdevices/") + l + ':');
  if (IsFolder(dosdevice)) return cached = dosdevice;
  if (l == 'z') return cached = "/";
  std::string folder = JoinHost(root_, std::string("drive_") + l);
  if (IsFolder(folder)) return cached = folder;
  if (l == 'c') {
    // Only inside a root that exists: a mistyped or missing OLM_ROOT is not made into a
    // new family behind the user's back (writes there fail and say so).
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    if (IsFolder(folder)) return cached = folder;
  }
  return folder;  // missing: not kept, so a drive made later is found
}

std::string_view FamilyPaths::Map(std::string_view path, std::string_view current_folder,
                                  std::string* host) const {
  host->clear();
  char drive;
  std::vector<std::string_view> components;
  if (std::string_view why = Split(path, current_folder, &drive, &components); !why.empty()) {
    return why;
  }
  std::string mapped = DriveFolder(drive);
  for (std::string_view c : components) {
    const std::string name = code_page_.ToUtf8(c);
    // Beyond the host's limits the path fails as a missing folder does, never as a
    // shortened or other name.
    if (name.size() > kNameMax) return kLongName;
    AppendHost(&mapped, name);
  }
  if (mapped.size() > kPathMax) return kLongPath;
  *host = std::move(mapped);
  return {};
}

size_t CompanionSuffixStart(std::string_view path) {
  const size_t dot = path.rfind(".~");
  if (dot == std::string_view::npos || dot == 0 || dot + 2 == path.size()) {
    return std::string_view::npos;
  }
  for (char c : path.substr(dot + 2)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::string_view::npos;
  }
  // The file's own name: something before the suffix in the same component, and not a
  // name that normalising drops ("." of "..~new") or climbs with.
  const size_t separator = path.find_last_of("\\/:", dot);
  const size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::string_view stem = path.substr(start, dot - start);
  return stem.empty() || stem == "." || stem == ".." ? std::string_view::npos : dot;
}

bool IsSwapName(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator == std::string_view::npos) return false;
  const std::string_view name = path.substr(separator + 1);
  return name.size() > 8 && name.starts_with("KWB.") && name.ends_with(".TMP");
}

std::string_view FamilyPaths::HostCannotHold(std::string_view path,
                                             std::string_view current_folder) const {
  std::string host;
  const std::string_view why = Map(path, current_folder, &host);
  return why == kNetwork || why == kEmpty ? std::string_view() : why;
}

std::string FamilyPaths::MapExact(std::string_view path, std::string_view current_folder) const {
  std::string host;
  Map(path, current_folder, &host);
  return host;
}

std::string FamilyPaths::ToHost(std::string_view path, std::string_view current_folder) const {
  std::string exact = MapExact(path, current_folder);
  if (exact.empty()) return exact;  // names nothing, or nothing the host can hold
  // Taken apart once normalised: "Bank.~new\." is the companion of Bank, "..~new" none.
  const std::string normal =
      path.find(".~") == std::string_view::npos ? std::string() : Normalise(path, current_folder);
  if (const size_t cut = CompanionSuffixStart(normal); cut != std::string_view::npos) {
    // The file itself: its exact name first, one lstat that also tells a link.
    const std::string_view file = std::string_view(normal).substr(0, cut);
    std::string host = MapExact(file, {});
    struct stat st;
    bool found = ::lstat(host.c_str(), &st) == 0;
    if (!found) {
      host = ToHost(file, {});
      if (host.empty()) return host;
      found = ::lstat(host.c_str(), &st) == 0;
    }
    // Beside the file a symbolic link leads to: one companion, by whatever name the file
    // is reached.
    if (found && S_ISLNK(st.st_mode)) {
      if (char* real = ::realpath(host.c_str(), nullptr)) {
        host = real;
        ::free(real);
      }
    }
    host.append(normal, cut);  // letters of ASCII: the same in every code page
    return host.size() > kPathMax ? std::string() : host;
  }
  if (Exists(exact)) return exact;
  if (IsSwapName(path)) {
    const size_t separator = path.find_last_of("\\/");
    std::string host = ToHost(path.substr(0, separator), current_folder);
    if (host.empty()) return host;
    AppendHost(&host, code_page_.ToUtf8(path.substr(separator + 1)));
    return host.size() > kPathMax ? std::string() : host;
  }

  // Some component is missing in the case given: walk down from the drive, finding
  // each one ignoring case.
  char drive;
  std::vector<std::string_view> components;
  Split(path, current_folder, &drive, &components);
  std::string host = DriveFolder(drive);
  std::vector<std::string> names;
  names.reserve(components.size());
  for (std::string_view c : components) names.push_back(code_page_.ToUtf8(c));

  size_t i = 0;
  for (; i < names.size(); ++i) {
    std::string candidate = JoinHost(host, names[i]);
    if (Exists(candidate)) {
      host = std::move(candidate);
      continue;
    }
    // Among several entries that match ignoring case (possible on Linux), the smallest
    // name wins, so the choice does not depend on the directory's order.
    std::string match;
    if (DIR* dir = ::opendir(host.c_str())) {
      while (const struct dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string in_page = code_page_.FromUtf8(name);
        if (!code_page_.EqualsIgnoreCase(in_page, components[i])) continue;
        // A host name the code page cannot hold does not stand for the family name.
        if (code_page_.ToUtf8(in_page) != name) continue;
        if (match.empty() || name < match) match = name;
      }
      ::closedir(dir);
    }
    if (match.empty()) break;
    AppendHost(&host, match);
  }
  for (; i < names.size(); ++i) AppendHost(&host, names[i]);
  return host.size() > kPathMax ? std::string() : host;
}

std::array<bool, 26> FamilyPaths::DefinedDrives() const {
  std::array<bool, 26> defined = {};
  defined['c' - 'a'] = true;  // drive C is made when first needed, so it always counts
  auto scan = [&](const std::string& folder, bool dosdevices) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (dosdevices && name.size() == 2 && name[1] == ':' && name[0] >= 'a' && name[0] <= 'z') {
        defined[static_cast<size_t>(name[0] - 'a')] = true;
      } else if (!dosdevices && name.size() == 7 && name.substr(0, 6) == "drive_" &&
                 name[6] >= 'a' && name[6] < 'z') {
        defined[static_cast<size_t>(name[6] - 'a')] = true;
      }
    }
    ::closedir(dir);
  };
  scan(root_, false);
  scan(JoinHost(root_, "dosdevices"), true);
  return defined;
}

std::vector<std::string> FamilyPaths::SharedDriveFolders() const {
  std::vector<std::string> folders;
  const std::array<bool, 26> defined = DefinedDrives();
  for (size_t i = 0; i < defined.size(); ++i) {
    if (!defined[i]) continue;
    std::string folder = RealPath(DriveFolder(static_cast<char>('a' + i)));
    if (folder.empty() || folder == "/") continue;  // the host's root is no family drive
    folders.push_back(std::move(folder));
  }
  return folders;
}

bool HostPathUnder(std::string_view path, std::string_view folder) {
  std::string_view rest;
  return RemainderUnder(path, folder, &rest);
}

std::string FamilyPaths::ToFamily(std::string_view host_path) const {
  std::string absolute(host_path);
  if (absolute.empty() || absolute[0] != '/') {
    char buf[4096];
    absolute = JoinHost(::getcwd(buf, sizeof buf) != nullptr ? buf : "/", absolute);
  }
  std::vector<std::string_view> parts = HostComponents(absolute);
  std::string resolved = ResolveAsFarAsExists(parts);

  // The drives the root defines, each by the folder its letter maps to; the folder that
  // holds the path most closely wins, the earlier letter on a tie.
  const std::array<bool, 26> defined = DefinedDrives();
  char best = 0;
  size_t best_length = 0;
  std::string_view best_rest;  // a view into resolved
  for (int i = 0; i < 26; ++i) {
    if (!defined[i]) continue;
    std::string folder = RealPath(DriveFolder(static_cast<char>('a' + i)));
    std::string_view rest;
    if (folder.empty() || !RemainderUnder(resolved, folder, &rest)) continue;
    if (best == 0 || folder.size() > best_length) {
      best = static_cast<char>('A' + i);
      best_length = folder.size();
      best_rest = rest;
    }
  }

  std::string out;
  std::vector<std::string_view> below;
  if (best != 0) {
    out = {best, ':'};
    below = HostComponents(best_rest);
  } else {
    out = "Z:";
    below = parts;
  }
  for (std::string_view c : below) {
    out.push_back('\\');
    out.append(code_page_.FromUtf8(c));
  }
  if (below.empty()) out.push_back('\\');
  return out;
}

}  // namespace olm
