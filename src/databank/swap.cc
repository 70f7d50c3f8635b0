// Swap files, the family's write lock: the swap path of a databank, the wait for it with
// its log lines and the 7-second time-out for stale files, and taking it in one atomic
// step. Also the crash-safe replacement of a databank's content.
#include <cmath>

#include "databank/data.h"
#include "databank/write_lock.h"
#include "platform/text.h"

namespace olm {

namespace {
constexpr double kLookInterval = 0.005;  // seconds between looks at a taken swap path
constexpr double kStaleAfter = 7.0;
constexpr double kWaitLineEvery = 1.0;
}  // namespace

std::string Data::SwapPathOf(std::string_view databank) {
  std::string_view parent;
  if (size_t cut = databank.rfind('\\'); cut != std::string_view::npos) {
    parent = databank.substr(0, cut);
    if (size_t inner = parent.rfind('\\'); inner != std::string_view::npos) {
      parent = parent.substr(inner + 1);
    }
  }
  if (parent.empty() || databank == "C:\\FileLoc") parent = "Root";
  std::string file_name;
  if (auto info = env_.Stat(databank); info && !info->is_folder) file_name = info->bare_name;
  std::string swap = data_temp_dir_;
  swap.append("\\KWB.").append(parent).append(".").append(file_name).append(".TMP");
  return swap;
}

template <typename Done>
void Data::WaitForSwap(const std::string& swap, Done done) {
  bool waiting = false;
  double start = 0, last_wait_line = 0, last_timeout_line = 0;
  bool timeout_logged = false;
  while (!done()) {
    const double now = env_.MonotonicSeconds();
    const bool first_look = !waiting;
    if (first_look) {
      waiting = true;
      start = now;
    }
    if (first_look || now - last_wait_line > kWaitLineEvery) {
      if (data_log_on_) WriteIOLog("!!! Swap conflict [" + swap + "] Waiting...");
      last_wait_line = std::round(now);
    }
    if (now - start > kStaleAfter) {
      env_.DeleteFile(swap);
      // Written whatever the log switch says; a deletion that keeps failing is
      // reported once a second, not on every look.
      if (!timeout_logged || now - last_timeout_line > kWaitLineEvery) {
        WriteIOLog("!!! Swap conflict [" + swap + "] TIMEOUT. File removed.");
        timeout_logged = true;
        last_timeout_line = now;
      }
      continue;
    }
    env_.Sleep(kLookInterval);
  }
}

std::string Data::AllocateSwap(std::string_view databank) {
  std::string swap = SwapPathOf(databank);
  WaitForSwap(swap, [&] { return !env_.Stat(swap).has_value(); });
  if (data_log_on_) {
    WriteIOLog("Database [" + std::string(databank) + "] ==>> allocated swap [" + swap + "]");
  }
  return swap;
}

bool Data::TryTakeSwap(std::string_view path, const std::string& swap) {
  if (env_.FileExists(path)) {
    if (env_.LinkFile(path, swap)) return true;
    if (env_.Stat(swap)) return false;  // taken by another writer
    // No link possible (another file system, say): an exclusive copy holds the lock
    // and keeps the old content as the protocol expects.
    std::string copy;
    env_.ReadFile(path, &copy);
    return env_.WriteNewFile(swap, copy).ok();
  }
  return env_.WriteNewFile(swap, {}).ok();
}

bool Data::TakeSwap(std::string_view path, const std::string& swap) {
  bool taken = false;
  WaitForSwap(swap, [&] {
    if (TryTakeSwap(path, swap)) return taken = true;
    if (env_.Stat(swap)) return false;  // held by another writer: wait
    // Free yet not taken: once more, in case its holder just let go.
    if (TryTakeSwap(path, swap)) return taken = true;
    // Still not (no temporary folder, say): write without the swap file rather than
    // wait forever; the OS lock still holds.
    return !env_.Stat(swap).has_value();
  });
  return taken;
}

Status Data::ReplaceDatabank(std::string_view path, std::string_view new_contents,
                             WriteLock& lock) {
  // One fixed name per databank is enough: only the holder of the databank's lock
  // builds a replacement, so a file found under that name is the litter of a writer
  // that died, and goes.
  const std::string temp = std::string(path) + ".~new";
  env_.DeleteFile(temp);
  if (Status s = env_.WriteNewFile(temp, new_contents); !s.ok()) return s;
  // Locked before it takes the databank's name: a writer of ours that comes for the
  // new file waits until this write has taken its stamp and let go.
  lock.AlsoHold(env_.LockFile(temp, /*create=*/false));
  Status s = env_.RenameFile(temp, path);
  if (!s.ok()) env_.DeleteFile(temp);
  return s;
}

}  // namespace olm
