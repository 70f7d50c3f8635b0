// Interface file paths: the temporary folder of module File and the rule that turns an
// interface file's name into its path, with its one-name memo.
#include "family/family_names.h"
#include "messaging/file.h"
#include "text/text.h"

namespace olm {

void File::InitInterfaceFiles() {
  initialising_interface_files_ = true;
  interface_temp_dir_ = data_.Query(kFileLocations, kTemporaryPathKey);
  if (interface_temp_dir_.empty()) {
    interface_temp_dir_ = TemporaryFolderFromEnvironment(env_);
    // Stored whichever source gave it, so every program of the family finds the same
    // folder there from now on.
    data_.Set(kFileLocations, kTemporaryPathKey, interface_temp_dir_);
  }
  if (file_log_on_) {
    WriteLog("TLP_use.log",
             "Innitialized interface file access with tempdir [" + interface_temp_dir_ + "]");
    WriteLog("TLP_use.log", "   ");
  }
  initialising_interface_files_ = false;
}

std::string File::ResolveInterfacePath(std::string_view name) {
  if (name == last_interface_name_) return last_interface_path_;
  if (interface_temp_dir_.empty() && !initialising_interface_files_) InitInterfaceFiles();
  std::string path;
  if (!Contains(name, ':')) {
    // Placed in the application folder; that is where it stays, even when the folder
    // is given without a drive.
    const std::string folder = env_.ApplicationFolder();
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append("\\").append(name);
  } else if (name[0] == '\\') {
    path.reserve(interface_temp_dir_.size() + name.size());
    path.append(interface_temp_dir_).append(name);
  } else {
    path = name;
  }
  last_interface_name_ = name;
  last_interface_path_ = path;
  return path;
}

}  // namespace olm
