// The local ID for olm while the registry module is not part of the program: "Local ID"
// of the STATUS databank, found the way the registry finds it (its path under "STATUS"
// in "C:\FileLoc", else the store's temporary folder and "\STATUS", written back). The
// answer is never cached: olm does not turn the local-ID cache on. The registry's size
// guard of the STATUS databank is not here.
#pragma once

#include <string>

#include "databank/data.h"
#include "module_seams.h"

namespace olm {

class StatusLocalId : public LocalIdSource {
 public:
  explicit StatusLocalId(Data& data) : data_(data) {}
  std::string GetLocalID() override;

 private:
  Data& data_;
  std::string status_path_;
};

}  // namespace olm
