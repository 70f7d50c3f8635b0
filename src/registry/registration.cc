// Application registration: the running flag, login date and time and program path of
// each application, and the named pieces of information it publishes.
#include "registry/registry.h"
#include "registry/waits.h"
#include "text/text.h"

namespace olm {

namespace {
// A pause between registration attempts: a databank that will not take the flag now
// rarely takes it a moment later, and the retry must not spin.
constexpr double kRetryPause = 0.1;
}  // namespace

std::string Registry::Key(std::string_view app, std::string_view word) const {
  std::string key;
  key.reserve(app.size() + 1 + word.size());
  key.append(app).append(" ").append(word);
  return key;
}

std::string Registry::QueryStatus(std::string_view key) {
  EnsureLocated();
  return data_.Query(status_path_, key);
}

void Registry::SetStatus(std::string_view key, std::string_view value) {
  EnsureLocated();
  data_.Set(status_path_, key, value);
}

bool Registry::IsRunningFlag(std::string_view value) const {
  return env_.code_page().EqualsIgnoreCase(Trim(value), "YES");
}

std::string Registry::RegisterOnce(std::string_view app) {
  EnsureLocated();
  // One reading of the clock, so the date and time of a login just before midnight
  // belong together.
  const LocalTime now = env_.Now();
  const std::string path = env_.ApplicationFolder() + "\\" + env_.ProgramName() + ".EXE";
  SetStatus(Key(app, "running"), "Yes");
  SetStatus(Key(app, "last login date"), DateText(now));
  SetStatus(Key(app, "last login time"), TimeText(now));
  SetStatus(Key(app, "path"), path);
  if (status_log_on_) Log("Registered application [" + std::string(app) + "] at [" + path + "]");
  return QueryStatus(Key(app, "running"));
}

void Registry::RegisterApplication(std::string_view app) {
  std::string flag = RegisterOnce(app);
  if (IsRunningFlag(flag)) return;
  WaitNotice notice(env_, "the STATUS databank [" + status_path_ +
                              "] to take the registration of [" + std::string(app) + "]");
  while (!IsRunningFlag(flag)) {
    if (status_log_on_) Log("Registration was unsuccesfull [" + flag + "]. Retrying...");
    notice.Say();
    if (!SleepUntil(env_, env_.MonotonicSeconds() + kRetryPause)) return;
    flag = RegisterOnce(app);
  }
}

void Registry::UnregisterApplication(std::string_view app) {
  SetStatus(Key(app, "running"), "No");
  if (status_log_on_) Log("Unregistered application [" + std::string(app) + "]");
}

void Registry::RegisterInfo(std::string_view app, std::string_view info_name,
                            std::string_view value) {
  SetStatus(Key(app, info_name), value);
  if (status_log_on_) {
    Log("Registered additional information (" + std::string(info_name) + ") for [" +
        std::string(app) + "]: [" + std::string(value) + "]");
  }
}

std::string Registry::RetrieveInfo(std::string_view app, std::string_view info_name) {
  std::string value = QueryStatus(Key(app, info_name));
  if (status_log_on_) {
    Log("Retrieved additional information (" + std::string(info_name) + ") for [" +
        std::string(app) + "]: [" + value + "]");
  }
  return value;
}

std::string Registry::LoggedGetter(std::string_view app, std::string_view word,
                                   std::string_view log_middle) {
  std::string value = QueryStatus(Key(app, word));
  if (status_log_on_) {
    Log("Application [" + std::string(app) + "]'s " + std::string(log_middle) +
        " determined to be [" + value + "]");
  }
  return value;
}

std::string Registry::GetRunDate(std::string_view app) {
  return LoggedGetter(app, "last login date", "run date");
}

std::string Registry::GetRunTime(std::string_view app) {
  return LoggedGetter(app, "last login time", "run time");
}

std::string Registry::GetRunPath(std::string_view app) {
  return LoggedGetter(app, "path", "run path");
}

}  // namespace olm
