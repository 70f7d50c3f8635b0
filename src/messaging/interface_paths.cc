// Interface file paths: the temporary folder of module File and the rule that turns an
// interface file's name into its path, with its one-name memo.
#include "messaging/file.h"
#include "platform/text.h"

namespace olm {

namespace {
constexpr std::string_view kFileLocations = "C:\\FileLoc";
constexpr std::string_view kTemporaryPath = "Temporary path";
}  // namespace

void File::InitInterfaceFiles() {
  initialising_interface_files_ = true;
  interface_temp_dir_ = data_.Query(kFileLocations, kTemporaryPath);
  bool write_back = false;
  if (interface_temp_dir_.empty()) {
    write_back = true;
    interface_temp_dir_ = env_.FolderVariable("OLM");
  }
  if (interface_temp_dir_.empty()) interface_temp_dir_ = env_.FolderVariable("TEMP");
  if (interface_temp_dir_.empty()) interface_temp_dir_ = env_.FolderVariable("TMP");
  if (interface_temp_dir_.empty()) interface_temp_dir_ = env_.ApplicationFolder();
  // Stored whichever source gave it, so every program of the family finds the same
  // folder there from now on.
  if (write_back) data_.Set(kFileLocations, kTemporaryPath, interface_temp_dir_);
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
