// The log writer every module logs through: log names to paths, one line per call, and
// the start of the interface-file log "TLP_use.log".
#include "files/log_line.h"
#include "messaging/file.h"
#include "text/text.h"

namespace olm {

namespace {
constexpr std::string_view kInterfaceLog = "TLP_use.log";
}

File::File(Env& env, Data& data, LocalIdSource& local_id)
    : env_(env), data_(data), local_id_(local_id) {}

void File::WriteLog(std::string_view log_name, std::string_view message) {
  std::string path;
  if (Contains(log_name, ':')) {
    path = log_name;
  } else {
    path = env_.ApplicationFolder();
    path.append("\\").append(log_name);
  }
  // The whole path is searched: an application folder with a "." in its name keeps a
  // bare log name without an extension.
  if (!Contains(path, '.')) path.append(".log");
  AppendLogLine(env_, ResolveInterfacePath(path), message);
}

Status File::AppendLine(std::string_view path, std::string_view line) {
  const std::string resolved = ResolveInterfacePath(path);
  std::string bytes;
  bytes.reserve(line.size() + 2);
  bytes.append(line).append("\r\n");
  return env_.AppendFile(resolved, bytes);
}

void File::StartInterfaceLog(bool keep_previous) {
  StartLogFile(env_, env_.ApplicationFolder() + "\\" + std::string(kInterfaceLog), keep_previous);
  file_log_on_ = true;
}

}  // namespace olm
