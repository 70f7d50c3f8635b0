// Family path normalisation and mapping to host paths: a normalised path is a drive, a
// backslash and plain components, and normalising it again changes nothing; its host path
// lies inside the drive's folder, with no component that climbs out of it, and within the
// host's limits; a path the host cannot hold names nothing; names convert back whole.
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "fuzz_check.h"
#include "platform/family_paths.h"

namespace olm {
namespace {

std::vector<std::string_view> Pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(separator, i);
    if (j == std::string_view::npos) j = text.size();
    pieces.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return pieces;
}

const std::string& Root() {
  static const std::string root = [] {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/olm-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::filesystem::create_directories(tmpl + "/drive_c/Data/Sub");
    std::filesystem::create_directories(tmpl + "/drive_d");
    return tmpl;
  }();
  return root;
}

void Check(const FamilyPaths& paths, const CodePage& cp, std::string_view path,
           std::string_view current) {
  // Every byte names a character of its own: names convert to the host and back whole.
  FUZZ_CHECK(cp.FromUtf8(cp.ToUtf8(path)) == path);

  const std::string host = paths.MapExact(path, current);
  const std::string_view why = paths.HostCannotHold(path, current);
  if (!why.empty()) {
    FUZZ_CHECK(host.empty() && paths.ToHost(path, current).empty());
    return;
  }
  const std::string normal = paths.Normalise(path, current);
  FUZZ_CHECK(normal.empty() == host.empty());
  if (normal.empty()) return;
  // A colon only behind a drive letter, no NUL, and within the host's limits.
  FUZZ_CHECK(path.find(':', 2) == std::string_view::npos &&
             path.find('\0') == std::string_view::npos);
  FUZZ_CHECK(host.size() <= 4095);
  for (std::string_view c : Pieces(host, '/')) FUZZ_CHECK(c.size() <= 255);

  FUZZ_CHECK(normal.size() >= 3 && normal[0] >= 'A' && normal[0] <= 'Z' && normal[1] == ':' &&
             normal[2] == '\\');
  FUZZ_CHECK(normal.find('/') == std::string::npos);
  if (normal.size() > 3) {
    for (std::string_view c : Pieces(std::string_view(normal).substr(3), '\\')) {
      FUZZ_CHECK(!c.empty() && c != "." && c != "..");
    }
  }
  FUZZ_CHECK(paths.Normalise(normal, {}) == normal);
  FUZZ_CHECK(paths.MapExact(normal, {}) == host);

  // The host path: the drive's folder, then one plain name per component.
  const std::string drive = paths.DriveFolder(normal[0]);
  FUZZ_CHECK(host.compare(0, drive.size(), drive) == 0);
  std::string_view below = std::string_view(host).substr(drive.size());
  if (!below.empty() && below[0] == '/') below.remove_prefix(1);
  if (!below.empty()) {
    for (std::string_view c : Pieces(below, '/')) {
      FUZZ_CHECK(!c.empty() && c != "." && c != "..");
    }
  }
  // The look-up that ignores case finds a path of the same depth.
  const std::string found = paths.ToHost(path, current);
  FUZZ_CHECK(Pieces(found, '/').size() == Pieces(host, '/').size());
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  olm::fuzz::InputReader in(data, size);
  const uint8_t choice = in.Byte();
  static const olm::CodePage cp1250(olm::CodePage::Id::k1250);
  static const olm::CodePage cp1252(olm::CodePage::Id::k1252);
  static const olm::FamilyPaths paths1250(olm::Root(), cp1250);
  static const olm::FamilyPaths paths1252(olm::Root(), cp1252);
  const olm::FamilyPaths& paths = (choice & 1) ? paths1252 : paths1250;
  const olm::CodePage& cp = (choice & 1) ? cp1252 : cp1250;
  // Half of the inputs are taken against a current folder of their own.
  std::string current;
  if (choice & 2) current = paths.Normalise(in.Text(40), {});
  std::string_view rest = in.Text(4096);
  olm::Check(paths, cp, rest, current);
  return 0;
}
