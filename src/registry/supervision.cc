// Supervision of other applications from their registry entries: installed (a path is
// recorded), running (the flag reads YES), starting one, and making sure one runs.
#include <cmath>

#include "registry/registry.h"
#include "registry/waits.h"
#include "text/text.h"

namespace olm {

namespace {
std::string_view BoolWord(bool b) {
  return b ? "True" : "False";
}
}  // namespace

bool Registry::IsInstalled(std::string_view app) {
  const bool installed = !Trim(QueryStatus(Key(app, "path"))).empty();
  if (status_log_on_) {
    Log("Determined if [" + std::string(app) + "] is installed as [" +
        std::string(BoolWord(installed)) + "]");
  }
  return installed;
}

bool Registry::IsRunning(std::string_view app) {
  const bool running = IsRunningFlag(QueryStatus(Key(app, "running")));
  if (status_log_on_) {
    Log("Determined if [" + std::string(app) + "] is running as [" +
        std::string(BoolWord(running)) + "]");
  }
  return running;
}

void Registry::RunApplication(std::string_view app, int window_state) {
  const std::string command_line = QueryStatus(Key(app, "path"));
  env_.StartProgram(command_line, window_state);
  if (status_log_on_) {
    Log("Running application [" + std::string(app) + "] (path is [" + command_line +
        "]) in state [" + std::to_string(window_state) + "]");
  }
}

std::string Registry::LoginStamp(std::string_view app) {
  return QueryStatus(Key(app, "last login date")) + " " + QueryStatus(Key(app, "last login time"));
}

void Registry::EnsureRunning(std::string_view app, int window_state) {
  EnsureLocated();
  if (status_log_on_) Log("Supposed to make sure [" + std::string(app) + "] is running...");
  if (!IsInstalled(app)) {
    if (status_log_on_) Log(" App not installed");
    return;
  }
  if (!IsRunning(app)) {
    if (status_log_on_) Log(" App found not to be running");
    // A program that registers and ends again between two checks (a quick repair) never
    // shows its running flag to the wait; its new login stamp still shows that it ran.
    const std::string login_before = LoginStamp(app);
    RunApplication(app, window_state);
    if (!IsRunning(app)) {
      if (status_log_on_) Log(" App not yet running, waiting...");
      WaitNotice notice(env_, "[" + std::string(app) +
                                  "] to report running in the STATUS databank [" + status_path_ +
                                  "]");
      const std::string running_key = Key(app, "running");
      do {
        notice.Say();
        const double mark = std::round(env_.MonotonicSeconds());
        // The started program's own registration must be read from the file.
        data_.DropCacheEntries(running_key);
        if (!RunEventsUntil(env_, mark + 1)) return;
      } while (!IsRunning(app) && LoginStamp(app) == login_before);
    }
  }
  if (status_log_on_) Log(" App now running!");
}

}  // namespace olm
