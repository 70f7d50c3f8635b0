// The application registry (Registry; its log is the STATUS module's "STATUS.log"): the
// family's STATUS databank with its size
// guard, registration of running applications and their information, the computer's
// local ID and the polling pulse, and supervision of other applications. Every entry is
// read and written through the store (Data); only the size guard looks at the file
// itself, for its length. One Registry per process holds the module's state.
//
// Where Registry is implemented: status_databank.cc (locating the STATUS databank, its
// log, the size guard), status_repair.cc (the stand-in repair's rule), registration.cc
// (registration and information entries), local_id_pulse.cc (local ID and pulse),
// supervision.cc (installed, running, start, make sure it runs), waits.cc (the waits
// that end on a close request).
//
// Waits. Three operations may wait without a bound: the size guard's wait for the repair
// program, EnsureRunning's wait for an application to report running, and the retry of
// RegisterApplication while the running flag will not stick. None of them spins: each
// sleeps between its checks. Each ends early when the window is asked to close (the
// user's close, or SIGINT/SIGTERM): the operation then returns at once without its
// result, and the caller, seeing the close request on its window, runs its own shutdown
// sequence. Without a display the waiting program says once on standard error what it
// waits for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "databank/data.h"
#include "family/module_seams.h"
#include "platform/env.h"
#include "registry/status_repair.h"

namespace olm {

// The size guard's limits, in bytes of the STATUS databank file.
inline constexpr int64_t kStatusGuardThreshold = 30720;  // the guard starts above this
// What a repair brings the registry down to: 6 KB under the threshold, so the logins
// that follow a repair do not take the registry straight back over it.
inline constexpr int64_t kStatusRepairTarget = kStatusGuardThreshold - 6144;
inline constexpr int64_t kStatusWaitLimit = 51200;  // the wait ends only below this

// The warning box of the size guard.
inline constexpr std::string_view kStatusWarningCaption = "OLM STATUS subsystem";
extern const std::string_view kStatusWarningText;

// The family's leading-number rule for the pulse: blanks, tabs and line feeds are
// ignored wherever they stand; the number is the longest prefix that reads as one
// (sign, digits, "." point, exponent as in 1E3), or &H / &O followed by hexadecimal or
// octal digits; a text that does not begin with a number reads as 0. Never infinite:
// a value beyond the double range reads as the largest double of its sign.
double ReadLeadingNumber(std::string_view text);
// The general decimal text of a number with a blank in front of it when it is not
// negative (" 1000", " 250.5", "-5", " .5", " 1E+20").
std::string SignedNumberText(double number);

class Registry : public LocalIdSource {
 public:
  Registry(Env& env, Data& data, LogWriter& log);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // ---- The STATUS databank
  // Finds the databank's path (the "STATUS" key of "C:\FileLoc", else the store's
  // temporary folder and "\STATUS", written back) and runs the size guard when the
  // repair program Mendwell is installed. Every other operation runs it first while the
  // path is unknown.
  void LocateStatusDatabank();
  // Starts "STATUS.log" (deleting it, or keeping it as ".x") and turns the log on.
  void StartStatusLog(bool keep_previous);

  // ---- Registration
  // Records app as running, with the date, time and path of this program, and repeats
  // the whole registration until the running flag reads back YES.
  void RegisterApplication(std::string_view app);
  void UnregisterApplication(std::string_view app);
  void RegisterInfo(std::string_view app, std::string_view info_name, std::string_view value);
  std::string RetrieveInfo(std::string_view app, std::string_view info_name);
  std::string GetRunDate(std::string_view app);
  std::string GetRunTime(std::string_view app);
  std::string GetRunPath(std::string_view app);

  // ---- Local ID and pulse
  std::string GetLocalID() override;
  // The pulse in milliseconds, rounded half to even and clamped to [kPulseMin,
  // kPulseMax]; "1000" is written when the stored value reads as 0.
  int32_t GetPulse();

  // ---- Supervision
  bool IsInstalled(std::string_view app);
  bool IsRunning(std::string_view app);
  void RunApplication(std::string_view app, int window_state);
  // Returns once app reports running (its flag reads YES, or a new login shows that it
  // registered, even if it has ended again since), at once when it is not installed, or
  // early when the window is asked to close.
  void EnsureRunning(std::string_view app, int window_state);

  // ---- Repair (the stand-in for Mendwell)
  // Applies the repair rule (status_repair.h) to the STATUS databank under the store's
  // write lock, replacing it in one crash-safe step, with the guard's threshold as the
  // target. False when the databank is missing or could not be replaced. *report gets
  // what was dropped and the new content.
  bool RepairStatusDatabank(StatusRepair* report);

  // ---- Module state
  const std::string& status_path() const { return status_path_; }
  bool status_log_on() const { return status_log_on_; }
  // LocalIDCacheOn: lets GetLocalID answer from memory once it has read a non-empty ID.
  void set_local_id_cache_on(bool on) { local_id_cache_on_ = on; }
  // The size guard runs unless turned off; the repair program turns it off for itself,
  // since it is what the guard would start.
  void set_size_guard_on(bool on) { size_guard_on_ = on; }

 private:
  void EnsureLocated() {
    if (status_path_.empty()) LocateStatusDatabank();
  }
  void Log(std::string_view message) { log_.WriteLog("STATUS.log", message); }
  std::string Key(std::string_view app, std::string_view word) const;
  std::string QueryStatus(std::string_view key);
  void SetStatus(std::string_view key, std::string_view value);
  // Runs RegisterApplication's four writes and its log line once; the flag read back.
  std::string RegisterOnce(std::string_view app);
  std::string LoggedGetter(std::string_view app, std::string_view word,
                           std::string_view log_middle);
  bool IsRunningFlag(std::string_view value) const;
  // The last login date and time of app, as one text.
  std::string LoginStamp(std::string_view app);

  // The size guard: the box, the start of Mendwell and the wait for the repair.
  void GuardSize();
  void WaitForRepair();
  // The length of the STATUS databank file; -1 when it cannot be read.
  int64_t StatusLength();

  Env& env_;
  Data& data_;
  LogWriter& log_;

  std::string status_path_;
  bool status_log_on_ = false;
  bool size_guard_on_ = true;
  bool local_id_cache_on_ = false;
  std::string cached_local_id_;
};

}  // namespace olm
