// The locks one write of the store holds from its read to its last byte: the file write
// lock of the host layer (an OS lock on the databank file, so this project's writers
// exclude each other whatever name they use for the file), with the family's swap file
// as its marker (so the family's other programs, which follow the swap protocol, wait
// for us too).
#pragma once

#include <string>

#include "databank/data.h"
#include "databank/journal.h"
#include "files/file_write_lock.h"

namespace olm {

class Data::WriteLock {
 public:
  // With create, a missing databank is created empty so there is a file to lock.
  WriteLock(Data& data, std::string_view databank, const std::string& path, bool create)
      : swap_(data, data.SwapPathOf(databank)), lock_(data.env_, path, create, &swap_) {}

  const std::string& swap_path() const { return swap_.path(); }
  // Why the write must not go on (a stale swap file that could not be removed); OK else.
  Status Held() const {
    if (!swap_.given_up()) return Status::OK();
    return Status::Error("lock " + swap_.path(),
                         "a stale swap file that could not be removed holds the databank");
  }
  FileWriteLock& file_lock() { return lock_; }
  void Release() { lock_.Release(); }

 private:
  // The swap protocol as a marker: taken by a link or an exclusive copy of the databank
  // after the wait for a free swap path, released by deleting the swap file.
  class SwapMarker : public LockMarker {
   public:
    SwapMarker(Data& data, std::string swap) : data_(data), swap_(std::move(swap)) {}
    bool Take(std::string_view path, bool os_locked) override {
      // A write of ours that died under this lock left its journal: undo it first.
      if (os_locked) RollBackJournal(data_.env_, std::string(path));
      return data_.TakeSwap(path, swap_, os_locked, &given_up_);
    }
    // A swap that cannot be removed is cleared by the next writer's stale wait.
    void Release() override { data_.env_.DeleteFile(swap_).IgnoreError(); }
    const std::string& path() const { return swap_; }
    bool given_up() const { return given_up_; }

   private:
    Data& data_;
    std::string swap_;
    bool given_up_ = false;
  };

  SwapMarker swap_;  // before lock_: the marker outlives the lock that uses it
  FileWriteLock lock_;
};

}  // namespace olm
