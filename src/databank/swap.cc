// Swap files, the family's write lock: the swap path of a databank, the wait for it with
// its log lines and the 7-second time-out for stale files, and taking it in one atomic
// step.
#include <cmath>
#include <vector>

#include "databank/data.h"
#include "databank/write_lock.h"
#include "family/family_names.h"
#include "text/text.h"

namespace olm {

namespace {
constexpr double kLookInterval = 0.005;  // seconds between looks at a taken swap path
constexpr double kStaleAfter = 7.0;
constexpr double kWaitLineEvery = 1.0;
// A stale swap file that cannot be removed (another user's file in a shared temporary
// folder, say) would hold every write for ever: after this long the write is given up.
constexpr double kGiveUpAfter = kStaleAfter + 3.0;
}  // namespace

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The last folder name of a databank name as the host layer reads it: "\" and "/" both
// separate, "." goes, ".." takes the folder before it back (never above the drive), a
// leading "X:" is the drive. Empty for a name that lies directly in a drive's root or
// in no folder at all.
std::string_view ParentFolderName(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view piece = name.substr(start, end - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  return parts.size() >= 2 ? parts[parts.size() - 2] : std::string_view();
}

// A part of a swap name never separates, names a drive or ends a host name.
void AppendNamePart(std::string* out, std::string_view part) {
  for (char c : part) out->push_back(IsSeparator(c) || c == ':' || c == '\0' ? '_' : c);
}

}  // namespace

std::string Data::SwapPathOf(std::string_view databank) {
  // The swap name is one file name inside the temporary folder, whatever the databank
  // name holds: its parts come from the name as the host layer reads it.
  std::string_view parent = ParentFolderName(databank);
  if (parent.empty() || databank == kFileLocations) parent = "Root";
  std::string file_name;
  if (auto info = env_.Stat(databank); info && !info->is_folder) file_name = info->bare_name;
  std::string swap = data_temp_dir_;
  swap.append("\\KWB.");
  AppendNamePart(&swap, parent);
  swap.append(".");
  AppendNamePart(&swap, file_name);
  swap.append(".TMP");
  return swap;
}

template <typename Done>
bool Data::WaitForSwap(const std::string& swap, Done done) {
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
    if (now - start > kGiveUpAfter) {
      WriteIOLog("!!! Swap conflict [" + swap +
                 "] TIMEOUT. File could not be removed; the write is given up.");
      return false;
    }
    if (now - start > kStaleAfter) {
      // Written whatever the log switch says; a deletion that keeps failing is
      // reported once a second, not on every look.
      const Status removed = env_.DeleteFile(swap);
      if (removed.ok() || removed.IsNotFound()) {
        WriteIOLog("!!! Swap conflict [" + swap + "] TIMEOUT. File removed.");
        continue;
      }
      if (!timeout_logged || now - last_timeout_line > kWaitLineEvery) {
        WriteIOLog("!!! Swap conflict [" + swap +
                   "] TIMEOUT. File could not be removed: " + removed.ToString());
        timeout_logged = true;
        last_timeout_line = now;
      }
    }
    env_.Sleep(kLookInterval);
  }
  return true;
}

std::string Data::AllocateSwap(std::string_view databank) {
  std::string swap = SwapPathOf(databank);
  // Given up on a swap that cannot be removed: the path is still the swap name.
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
    // A copy that cannot be read still makes the marker, and the marker is the lock.
    env_.ReadFile(path, &copy).IgnoreError();
    // The copy holds the databank's content: it is no more open than the databank.
    return env_.WriteNewFile(swap, copy, /*access_of=*/path).ok();
  }
  return env_.WriteNewFile(swap, {}).ok();
}

bool Data::TakeSwap(std::string_view path, const std::string& swap, bool os_locked,
                    bool* given_up) {
  bool taken = false;
  *given_up = !WaitForSwap(swap, [&] {
    if (TryTakeSwap(path, swap)) return taken = true;
    auto held = env_.Stat(swap);
    // A swap that is a second name of the databank itself is made only by a writer of
    // ours, which holds the databank's OS lock from before it links to after it lets go.
    // We hold that lock now, so its writer is dead: it goes at once, not after the wait.
    if (held && os_locked) {
      auto databank = env_.Stat(path);
      if (databank && databank->stamp.inode == held->stamp.inode &&
          databank->stamp.device == held->stamp.device) {
        env_.DeleteFile(swap).IgnoreError();  // the take below tells whether it went
        if (TryTakeSwap(path, swap)) return taken = true;
        held = env_.Stat(swap);
      }
    }
    if (held) return false;  // held by another writer: wait
    // Free yet not taken: once more, in case its holder just let go.
    if (TryTakeSwap(path, swap)) return taken = true;
    // Still not (no temporary folder, say): write without the swap file rather than
    // wait forever; the OS lock still holds.
    return !env_.Stat(swap).has_value();
  });
  return taken;
}

}  // namespace olm
