// Build beside (with the old file's access), lease the old file, sync, rename over, carry
// over what others appended.
#include "files/replace_file.h"

#include <errno.h>

#include <algorithm>
#include <string>

namespace olm {

namespace {

// Asks for the lease until it is granted, cannot be had, or wait_seconds have passed;
// the pauses grow from 1 ms, as a program that has the file open usually closes it soon.
LeaseResult LeaseWithin(Env& env, FileLock& held, double wait_seconds) {
  const double until = env.MonotonicSeconds() + wait_seconds;
  double pause = 0.001;
  for (;;) {
    LeaseResult result = env.LeaseFile(held);
    if (result != LeaseResult::kBusy || env.MonotonicSeconds() >= until) return result;
    env.Sleep(pause);
    pause = std::min(pause * 2, 0.016);
  }
}

}  // namespace

Status ReplaceFile(Env& env, std::string_view path, std::string_view contents, FileWriteLock& lock,
                   const ReplaceOptions& options, CarryFailure* failure) {
  // A symbolic link stays a link: the file it leads to is the one replaced.
  const std::string target = env.FollowLinks(path);
  std::string temp = target;
  temp.append(kReplacementSuffix);
  // The litter of a writer that died; if it stays, WriteNewFile below says so.
  env.DeleteFile(temp).IgnoreError();
  if (Status s = env.WriteNewFile(temp, contents, /*access_of=*/target); !s.ok()) return s;

  FileLock* held = lock.os_lock();
  const LeaseResult lease = held != nullptr ? LeaseWithin(env, *held, options.busy_wait_seconds)
                                            : LeaseResult::kUnavailable;
  if (lease == LeaseResult::kBusy && !options.replace_when_busy) {
    env.DeleteFile(temp).IgnoreError();
    return PosixError("replace " + target + " (in use by another program)", EBUSY);
  }
  Status s;
  const int64_t made_from = options.made_from;
  int64_t new_length = static_cast<int64_t>(contents.size());
  std::string tail;  // the old file beyond made_from
  if (lease == LeaseResult::kTaken && made_from >= 0) {
    // No one can write the file now: what was appended since it was read goes into the
    // new file before it takes the name.
    s = env.ReadHeld(*held, made_from, &tail);
    if (s.ok() && !tail.empty()) {
      s = env.AppendFile(temp, tail);
      new_length += static_cast<int64_t>(tail.size());
    }
  }
  // Synced before the rename, as a database syncs a new file before it points to it:
  // otherwise a power cut after the rename could leave the name on an empty file.
  if (s.ok() && options.sync == ReplaceSync::kSync) s = env.SyncFile(temp);
  // The new file is locked, and leased as the old one is, before it takes the name: a
  // program that opens it at once waits until what came meanwhile is carried over.
  FileLock* held_new = nullptr;
  bool new_leased = false;
  if (s.ok()) {
    std::unique_ptr<FileLock> new_lock = env.LockFile(temp, /*create=*/false, /*writable=*/true);
    held_new = new_lock.get();
    new_leased = held_new != nullptr && lease == LeaseResult::kTaken &&
                 env.LeaseFile(*held_new) == LeaseResult::kTaken;
    lock.AlsoHold(std::move(new_lock));
    s = env.RenameFile(temp, target);
  }
  if (!s.ok()) {
    // The file stays as it was; a replacement left beside it is cleared by the next one.
    if (new_leased) env.EndLease(*held_new);
    if (lease == LeaseResult::kTaken) env.EndLease(*held);
    env.DeleteFile(temp).IgnoreError();
    return s;
  }
  if (held == nullptr) return s;
  bool late_writer = false;
  if (lease == LeaseResult::kTaken) {
    late_writer = env.LeaseBroken(*held);
    // The old file no longer has the name: its lock guards nothing, and a writer of ours
    // that waits for it finds the new file instead.
    env.LetGoOfFile(*held);
  }
  if (made_from < 0 || (lease == LeaseResult::kTaken && !late_writer)) {
    if (new_leased) env.EndLease(*held_new);
    return s;
  }
  if (late_writer) {
    // A program opened the old file during the rename and writes into it once let in:
    // wait until it has closed it (the lease can be had again), then carry its bytes on.
    if (LeaseWithin(env, *held, kLateWriterWaitSeconds) == LeaseResult::kTaken) {
      env.EndLease(*held);
    }
  }
  // What others appended to the old file beyond what the new one holds goes on after
  // it: through the new file's lock while it is leased (no one else writes it then),
  // else by a plain append.
  const int64_t carried = made_from + static_cast<int64_t>(tail.size());
  std::string late;
  s = env.ReadHeld(*held, carried, &late);
  if (s.ok() && !late.empty()) {
    s = new_leased ? env.AppendHeld(*held_new, late) : env.AppendFile(target, late);
  }
  if (new_leased) env.EndLease(*held_new);
  if (!s.ok() && failure != nullptr) {
    failure->after_rename = true;
    failure->new_length = new_length;
    failure->old_tail = tail + late;
    failure->not_carried = std::move(late);
  }
  return s;
}

}  // namespace olm
