// The write lock of a shared file, whatever its protocol: an OS lock on the file itself,
// which this project's writers respect under any name they use for it, and a marker file
// that the family's other programs respect. The marker's protocol is the caller's (the
// databank's swap file with its 7-second wait for stale ones; an interface file's random
// marker names without one); this lock only takes and lets go of both in the right order.
#pragma once

#include <memory>
#include <string_view>

#include "platform/env.h"

namespace olm {

// One marker protocol.
class LockMarker {
 public:
  virtual ~LockMarker() = default;
  // Takes the marker for the file at path, waiting as the protocol asks; os_locked tells
  // whether this writer holds the file's OS lock (a marker left by a dead writer of ours
  // can then be told from a live one). False when no marker could be made at all: the
  // write then goes on under the OS lock alone.
  virtual bool Take(std::string_view path, bool os_locked) = 0;
  // Removes the marker; called once after a Take that gave true.
  virtual void Release() = 0;
};

class FileWriteLock {
 public:
  // Takes the OS lock first and the marker second: a writer of this project never
  // waits for a marker while another of ours holds it, so no marker of ours is ever
  // removed as stale by a waiter of ours. With create, a missing file is created empty
  // so there is a file to lock. marker may be null (the OS lock alone); it must outlive
  // the lock. Waits as long as another holder keeps the OS lock.
  FileWriteLock(Env& env, std::string_view path, bool create, LockMarker* marker)
      : marker_(marker) {
    os_lock_ = env.LockFile(path, create);
    marker_taken_ = marker_ != nullptr && marker_->Take(path, os_lock_ != nullptr);
  }
  ~FileWriteLock() { Release(); }
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

  // The OS lock was granted (false: the file is missing and was not to be created).
  bool os_locked() const { return os_lock_ != nullptr; }
  bool marker_taken() const { return marker_taken_; }
  // The OS lock on the file (null when not granted); a replacement leases the file
  // through it.
  FileLock* os_lock() const { return os_lock_.get(); }

  // Keeps one more OS lock until the release: the lock of a file that is about to
  // replace the locked one (see ReplaceFile).
  void AlsoHold(std::unique_ptr<FileLock> lock) {
    if (lock) extra_lock_ = std::move(lock);
  }

  // Lets go of the marker first, then of the OS locks. Idempotent.
  void Release() {
    if (marker_taken_) marker_->Release();
    marker_taken_ = false;
    extra_lock_.reset();
    os_lock_.reset();
  }

 private:
  LockMarker* marker_;
  bool marker_taken_ = false;
  std::unique_ptr<FileLock> os_lock_;
  std::unique_ptr<FileLock> extra_lock_;
};

}  // namespace olm
