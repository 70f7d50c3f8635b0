// Interface files (module File): the family's message-queue files and the log writer that
// every module logs through. One File per process holds the module's state: the
// temporary folder, the one-name path memo, the log switch and the last parsed header.
#pragma once

#include <string>
#include <string_view>

#include "databank/data.h"
#include "module_seams.h"
#include "platform/env.h"

namespace olm {

class File : public LogWriter {
 public:
  File(Env& env, Data& data);
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // ---- The log writer
  // One time-stamped line in the named log: a name without ":" lies in the application
  // folder, and a path without any "." gets ".log".
  void WriteLog(std::string_view log_name, std::string_view message) override;
  // Appends the line and CR LF to the file that the path resolves to.
  void AppendLine(std::string_view path, std::string_view line);
  // Starts "TLP_use.log": the old one is deleted, or kept as ".x".
  void StartInterfaceLog(bool keep_previous);

  // ---- Interface file paths
  void InitInterfaceFiles();
  std::string ResolveInterfacePath(std::string_view name);

  // ---- Module state
  bool file_log_on() const { return file_log_on_; }
  const std::string& interface_temp_dir() const { return interface_temp_dir_; }

 private:
  Env& env_;
  Data& data_;

  bool file_log_on_ = false;
  std::string interface_temp_dir_;
  bool initialising_interface_files_ = false;
  // The last name resolved and its path, always stored as one pair: a resolution that
  // runs inside another (the log line of InitInterfaceFiles) must not leave the outer
  // name paired with the inner path.
  std::string last_interface_name_;
  std::string last_interface_path_;
};

}  // namespace olm
