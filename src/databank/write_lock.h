// The locks one write of the store holds from its read to its last byte: an OS lock on
// the databank file itself (so this project's writers exclude each other whatever name
// they use for the file) and the family's swap file (so the family's other programs,
// which follow the swap protocol, wait for us too).
#pragma once

#include <memory>
#include <string>

#include "databank/data.h"
#include "databank/journal.h"

namespace olm {

class Data::WriteLock {
 public:
  // Takes the OS lock first and the swap file second: a writer of this project never
  // waits for a swap file while another of ours holds it, so none of ours is ever
  // removed as stale by a waiter of ours. With create, a missing databank is created
  // empty so there is a file to lock.
  WriteLock(Data& data, std::string_view databank, const std::string& path, bool create)
      : env_(data.env_), swap_(data.SwapPathOf(databank)) {
    os_lock_ = env_.LockFile(path, create);
    // A write of ours that died under this lock left its journal: undo it first.
    if (os_lock_) RollBackJournal(env_, path);
    swap_taken_ = data.TakeSwap(path, swap_, os_lock_ != nullptr);
  }
  ~WriteLock() { Release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  const std::string& swap_path() const { return swap_; }

  // Keeps one more OS lock until the release: the lock of a file that is about to
  // replace the databank.
  void AlsoHold(std::unique_ptr<FileLock> lock) {
    if (lock) extra_lock_ = std::move(lock);
  }

  void Release() {
    if (swap_taken_) env_.DeleteFile(swap_);
    swap_taken_ = false;
    extra_lock_.reset();
    os_lock_.reset();
  }

 private:
  Env& env_;
  std::string swap_;
  bool swap_taken_ = false;
  std::unique_ptr<FileLock> os_lock_;
  std::unique_ptr<FileLock> extra_lock_;
};

}  // namespace olm
