// The STATUS databank: where it lies, its log, and the size guard that holds start-up
// while the family's repair program brings an oversized databank back in bounds.
#include <cmath>

#include "family/family_names.h"
#include "files/log_line.h"
#include "registry/registry.h"
#include "registry/waits.h"

namespace olm {

namespace {
constexpr std::string_view kMendwell = "Mendwell";
constexpr int kMinimisedNoFocus = 6;
}  // namespace

const std::string_view kStatusWarningText =
    "The STATUS databank size has been determined to be too big (over 30k), which would "
    "otherwise cause this application to stop responding. \r\n\r\n"
    "This application will now wait until the error is repaired and then resume loading.\r\n\r\n"
    "Press OK to begin.";

Registry::Registry(Env& env, Data& data, LogWriter& log) : env_(env), data_(data), log_(log) {}

void Registry::StartStatusLog(bool keep_previous) {
  StartLogFile(env_, env_.ApplicationFolder() + "\\STATUS.log", keep_previous);
  status_log_on_ = true;
}

void Registry::LocateStatusDatabank() {
  status_path_ = data_.Query(kFileLocations, kStatusKey);
  if (status_path_.empty()) {
    // The Query above has started the store, so its temporary folder is known.
    status_path_ = data_.data_temp_dir() + "\\STATUS";
    data_.Set(kFileLocations, kStatusKey, status_path_);
  }
  if (status_log_on_) Log("Located STATUS databank in [" + status_path_ + "]");
  if (size_guard_on_ && IsInstalled(kMendwell)) GuardSize();
  if (status_log_on_) Log("");
}

int64_t Registry::StatusLength() {
  auto info = env_.Stat(status_path_);
  return info && !info->is_folder ? info->length : -1;
}

void Registry::GuardSize() {
  const int64_t length = StatusLength();
  if (status_log_on_) Log("Databank size [" + std::to_string(length < 0 ? 0 : length) + "]");
  if (length <= kStatusGuardThreshold) return;
  env_.window().ShowWarning(kStatusWarningText, kStatusWarningCaption);
  if (status_log_on_) Log("Problem. Starting Mendwell program.");
  EnsureRunning(kMendwell, kMinimisedNoFocus);
  if (CloseRequested(env_)) return;
  WaitForRepair();
}

void Registry::WaitForRepair() {
  WaitNotice notice(env_, "the repair program Mendwell to bring the STATUS databank [" +
                              status_path_ + "] below " + std::to_string(kStatusWaitLimit) +
                              " bytes");
  // Checks at whole-second marks: the first at once, each later one once the clock is a
  // second away from the previous check's time rounded to the second. Between checks
  // the wait sleeps; it runs no window events.
  while (true) {
    if (status_log_on_) Log("Waiting...");
    // Both are asked at every check, so the log shows each check's running test.
    const bool small_enough = StatusLength() < kStatusWaitLimit;  // unreadable counts
    const bool repairing = IsRunning(kMendwell);
    if (small_enough && !repairing) break;
    notice.Say();
    const double mark = std::round(env_.MonotonicSeconds());
    if (!SleepUntil(env_, mark + 1)) return;
  }
  if (status_log_on_) Log("Mendwell program finnished.");
}

bool Registry::RepairStatusDatabank(StatusRepair* report) {
  EnsureLocated();
  const bool done = data_.RewriteDatabank(status_path_, [&](std::string_view contents) {
    *report = RepairStatus(contents, env_.code_page(), kStatusRepairTarget);
    return report->contents;
  });
  if (status_log_on_) {
    Log("Repaired STATUS databank [" + status_path_ +
        "]: " + std::to_string(report->lines_not_entries) + " lines that are no entries, " +
        std::to_string(report->lines_unread) + " lines no reader sees, " +
        std::to_string(report->entries_of_idle_apps) + " entries of idle applications removed" +
        (done ? "" : "; the databank could not be rewritten"));
  }
  return done;
}

}  // namespace olm
