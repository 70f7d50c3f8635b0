// Log lines and log starts shared by the four module logs.
#include "files/log_line.h"

#include "files/log_time.h"
#include "platform/env.h"

namespace olm {

std::string LogLine(Env& env, std::string_view message) {
  std::string line = LogStamp(env);
  line.reserve(line.size() + 4 + message.size());
  line.append("| ").append(message).append("\r\n");
  return line;
}

void AppendLogLine(Env& env, std::string_view path, std::string_view message) {
  FileNumbers::Handle number = env.file_numbers().Take();
  env.AppendFile(path, LogLine(env, message));
}

void StartLogFile(Env& env, const std::string& path, bool keep_previous) {
  const std::string previous = path + ".x";
  if (keep_previous) {
    if (env.FileExists(previous)) env.DeleteFile(previous);
    if (env.FileExists(path)) env.RenameFile(path, previous);
  } else if (env.FileExists(path)) {
    env.DeleteFile(path);
  }
}

}  // namespace olm
