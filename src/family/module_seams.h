// The narrow interfaces through which modules use each other without a cycle: messaging
// asks the registry for the local ID, and the registry logs through the messaging log
// writer. Context wires them; each module sees only the one call it needs.
#pragma once

#include <string>
#include <string_view>

namespace olm {

// The computer's local ID ("Local ID" of the STATUS databank), as GetLocalID gives it.
class LocalIdSource {
 public:
  virtual ~LocalIdSource() = default;
  virtual std::string GetLocalID() = 0;
};

// WriteLog: one time-stamped line appended to the named log (a bare file name is placed
// in the application folder). Callers test their own log switch first.
class LogWriter {
 public:
  virtual ~LogWriter() = default;
  virtual void WriteLog(std::string_view log_name, std::string_view message) = 0;
};

}  // namespace olm
