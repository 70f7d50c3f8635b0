// Reading "Local ID" from the STATUS databank.
#include "tools/status_local_id.h"

namespace olm {

std::string StatusLocalId::GetLocalID() {
  if (status_path_.empty()) {
    status_path_ = data_.Query("C:\\FileLoc", "STATUS");
    if (status_path_.empty()) {
      status_path_ = data_.data_temp_dir() + "\\STATUS";
      data_.Set("C:\\FileLoc", "STATUS", status_path_);
    }
  }
  return data_.Query(status_path_, "Local ID");
}

}  // namespace olm
