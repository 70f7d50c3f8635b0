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
  // A log line that cannot be written is lost without notice, as every log line is. The
  // logs record messages, reported texts and values: a new log is its owner's alone.
  env.AppendPrivate(path, LogLine(env, message)).IgnoreError();
}

void StartLogFile(Env& env, const std::string& path, bool keep_previous) {
  const std::string previous = path + ".x";
  if (keep_previous) {
    // A step that fails is skipped: the log goes on in the old file.
    if (env.FileExists(previous)) env.DeleteFile(previous).IgnoreError();
    if (env.FileExists(path)) env.RenameFile(path, previous).IgnoreError();
  } else if (env.FileExists(path)) {
    env.DeleteFile(path).IgnoreError();
  }
}

}  // namespace olm
