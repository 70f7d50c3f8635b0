// Build beside (with the old file's access), sync, rename over (under a lease where order
// matters), carry over what others appended.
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

  // Synced before the rename, as a database syncs a new file before it points to it:
  // otherwise a power cut after the rename could leave the name on an empty file. And
  // synced before the lease, which is held for as short a time as can be: while it is,
  // the family's Windows programs under Wine are refused the file ("Sharing violation":
  // Wine's server never waits for an open).
  const bool sync = options.sync == ReplaceSync::kSync;
  Status s = sync ? env.SyncFile(temp) : Status::OK();
  // The new file is locked before it takes the name, so a writer of ours that comes for
  // it waits until this write is done with it.
  std::unique_ptr<FileLock> new_lock;
  if (s.ok()) {
    new_lock = env.LockFile(temp, /*create=*/false, /*writable=*/true);
    if (new_lock == nullptr) s = Status::Error("lock " + temp, "cannot lock it");
  }
  if (!s.ok()) {
    env.DeleteFile(temp).IgnoreError();
    return s;
  }

  FileLock* held = lock.os_lock();
  const LeaseResult lease = options.keep_order && held != nullptr
                                ? LeaseWithin(env, *held, options.busy_wait_seconds)
                                : LeaseResult::kUnavailable;
  if (lease == LeaseResult::kBusy && !options.replace_when_busy) {
    env.DeleteFile(temp).IgnoreError();
    return PosixError("replace " + target + " (in use by another program)", EBUSY);
  }
  const int64_t made_from = options.made_from;
  int64_t new_length = static_cast<int64_t>(contents.size());
  std::string tail;  // the old file beyond made_from
  if (lease == LeaseResult::kTaken && made_from >= 0) {
    // No one can write the file now: what was appended since it was read goes into the
    // new file before it takes the name (synced too, in the rare case there is some).
    s = env.ReadHeld(*held, made_from, &tail);
    if (s.ok() && !tail.empty()) {
      s = env.AppendFile(temp, tail);
      if (s.ok() && sync) s = env.SyncFile(temp);
      new_length += static_cast<int64_t>(tail.size());
    }
  }
  // The new file is leased as the old one is before it takes the name: a program that
  // opens it at once waits until what came meanwhile is carried over.
  FileLock* held_new = new_lock.get();
  bool new_leased = false;
  if (s.ok()) {
    new_leased = lease == LeaseResult::kTaken && env.LeaseFile(*held_new) == LeaseResult::kTaken;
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
  // Whether a program may still write into the old file: one that opened it during a
  // leased rename (it is let in now), or, without the lease first, any that had it open.
  bool late_writer = !options.keep_order;
  if (lease == LeaseResult::kTaken || !options.keep_order) {
    if (lease == LeaseResult::kTaken) late_writer = env.LeaseBroken(*held);
    // The old file no longer has the name: its lock guards nothing, and a writer of ours
    // that waits for it finds the new file instead.
    env.LetGoOfFile(*held);
  }
  if (made_from < 0 || (lease == LeaseResult::kTaken && !late_writer)) {
    if (new_leased) env.EndLease(*held_new);
    return s;
  }
  if (late_writer) {
    // Wait until no other program has the old file open (the lease can be had: no one
    // can open it by its name any more), then carry on what was written into it.
    if (LeaseWithin(env, *held, kLateWriterWaitSeconds) == LeaseResult::kTaken) {
      env.EndLease(*held);
    }
  }
  // What others appended to the old file beyond what the new one holds goes on after
  // it, through the new file's lock while it is leased: then no one else has it open,
  // so no program is between its seek to the end and its write, which would land on
  // ours. Without a lease, by a plain append.
  const int64_t carried = made_from + static_cast<int64_t>(tail.size());
  std::string late;
  s = env.ReadHeld(*held, carried, &late);
  if (s.ok() && !late.empty()) {
    if (!new_leased && lease != LeaseResult::kBusy) {
      new_leased = LeaseWithin(env, *held_new, kLateWriterWaitSeconds) == LeaseResult::kTaken;
    }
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
