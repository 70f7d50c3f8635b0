// Maps family paths ("C:\FileLoc") to host paths and back: drives under OLM_ROOT
// (dosdevices/x: before drive_x, Z: as "/"), normalisation with ".." clamped at the drive
// root, code-page file names, and look-up of existing names ignoring case.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace olm {

// Where the suffix of a companion file's name begins: ".~" and ASCII letters closing the
// last component of a name that has more before them ("Bank.~journal", "Bank.~new").
// A companion lies beside its file under that file's name as the folder holds it (the
// file a symbolic link leads to, for a link), so every spelling of the file names the
// same companion, and finding one never searches the folder (the file's own name is
// looked up instead). npos for other names.
size_t CompanionSuffixStart(std::string_view path);

// Whether an absolute host path (links resolved) is the folder or lies below it.
bool HostPathUnder(std::string_view path, std::string_view folder);

// Whether a path's last name is a databank swap name ("KWB." ... ".TMP", as the store
// spells it). Only its folder is found ignoring case; the name itself is looked up as
// given, so a temporary folder of many stray files is never searched for it. (A swap
// another program spelled in other letters is still held off by the databank's OS lock
// among this project's writers.)
bool IsSwapName(std::string_view path);

class FamilyPaths {
 public:
  // root: the host folder that holds the drives (OLM_ROOT).
  FamilyPaths(std::string root, const CodePage& code_page);

  const std::string& root() const { return root_; }

  // A normalised family path: "X:" followed by "\component" pieces, the drive letter in
  // upper case, "." dropped, ".." clamped at the drive root, "\" for the drive root itself.
  // Relative paths are taken against current_folder (itself a normalised family path;
  // the root of C: when empty). "C:name" is read as "C:\name". Gives the empty text for
  // "\\server\share" names, the empty path and the other names of Unnameable.
  std::string Normalise(std::string_view path, std::string_view current_folder) const;

  // Why the host cannot hold a family path: a colon that does not follow a drive letter,
  // a NUL byte, a name or a path longer than the host's limits. Such a path names nothing.
  // The empty text otherwise (network paths and the empty path name nothing by rule).
  std::string_view HostCannotHold(std::string_view path, std::string_view current_folder) const;

  // The host folder of a drive letter; drive_c is created when first needed.
  std::string DriveFolder(char letter) const;

  // The host path of a family path with the case it was given, without looking at the
  // file system (beyond the drive folders, which are found once). Empty when the path
  // names nothing.
  std::string MapExact(std::string_view path, std::string_view current_folder) const;

  // The host path of a family path. When the exact host path does not exist, every
  // component is matched against its folder's entries ignoring case; components that
  // do not exist keep the case they were given. The empty text when it names nothing.
  // A companion (see CompanionSuffixStart) is its file's host path and its suffix; a
  // swap name (IsSwapName) its folder's host path and the name as given.
  std::string ToHost(std::string_view path, std::string_view current_folder) const;

  // The family path of an absolute host path: the drive whose folder holds it (longest
  // match, letter in upper case), else Z: with "\" separators.
  std::string ToFamily(std::string_view host_path) const;

  // The host folders, links resolved, of the drives the root defines, leaving out any
  // that is the host's root ("/", Z: by default): what the family itself holds.
  std::vector<std::string> SharedDriveFolders() const;

 private:
  // Which drive letters the root defines (drive_x folders, dosdevices/x: entries, and C).
  std::array<bool, 26> DefinedDrives() const;
  // A family path taken apart: its drive letter (upper case) and its components, which
  // point into the texts given to Split. The empty text, or why the path names nothing.
  std::string_view Split(std::string_view path, std::string_view current_folder, char* drive,
                         std::vector<std::string_view>* components) const;
  // MapExact with the reason when it gives the empty text.
  std::string_view Map(std::string_view path, std::string_view current_folder,
                       std::string* host) const;

  std::string root_;
  const CodePage& code_page_;
  // Host folders of the drives A..Z once found; empty until then. The object serves one
  // process, so a drive's folder is looked up once, not on every mapped path.
  mutable std::array<std::string, 26> drive_folders_;
};

}  // namespace olm
