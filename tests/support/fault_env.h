// The one fault-injecting Env of the tests: it fails chosen calls (the nth call of one
// kind, or the nth of a set of kinds, with a chosen OS error, whole or after writing half
// the bytes, like a disk that fills up), runs a chosen action just before a call or just
// after one (another program's write landing at that moment), and hands every other call to the Env
// it wraps (a FakeClockEnv, say). For tests of what a failed or interrupted write leaves behind.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"

namespace olm {

class FaultEnv : public EnvWrapper {
 public:
  enum class Op {
    kRead,
    kAppend,
    kAppendLocked,
    kWriteNew,
    kRandomWrite,
    kTruncate,
    kSync,
    kRename,
    kDelete,
    kLink,
    kLockFile,
    kCreateFolder,
    kLease,
    kCount
  };
  // Whether a failing write first writes half its bytes (appends, new files, writes in
  // place), as a disk does that fills up in the middle of a write.
  enum class Part { kNothing, kHalf };

  // Every call that changes a file's bytes or names.
  static constexpr std::initializer_list<Op> kWrites = {
      Op::kAppend,   Op::kAppendLocked, Op::kWriteNew, Op::kRandomWrite,
      Op::kTruncate, Op::kRename,       Op::kLink};

  using EnvWrapper::EnvWrapper;

  // The nth call of op from now on (1: the next one) fails with error_number. A LockFile
  // that fails gives no lock, as for a missing file.
  void FailNth(Op op, int nth, int error_number, Part part = Part::kNothing) {
    FailNthOf({op}, nth, error_number, part);
  }
  void FailNext(Op op, int error_number, Part part = Part::kNothing) {
    FailNth(op, 1, error_number, part);
  }
  // The nth call from now on of any of ops fails.
  void FailNthOf(std::initializer_list<Op> ops, int nth, int error_number,
                 Part part = Part::kNothing) {
    plan_ = Plan{std::vector<Op>(ops), nth, error_number, part};
  }
  // Runs action once, just before the next call of op reaches the wrapped Env.
  void BeforeNext(Op op, std::function<void()> action) {
    before_[static_cast<size_t>(op)] = std::move(action);
  }
  // Runs action once, right after the nth call of op from now on (1: the next one) has
  // done its work (reads, appends, deletes and renames).
  void AfterNth(Op op, int nth, std::function<void()> action) {
    after_[static_cast<size_t>(op)] = {nth, std::move(action)};
  }

  // Calls of op, or of any of ops, so far.
  int calls(Op op) const { return calls_[static_cast<size_t>(op)]; }
  int calls_of(std::initializer_list<Op> ops) const {
    int n = 0;
    for (Op op : ops) n += calls(op);
    return n;
  }
  // Failures made so far.
  int failures() const { return failures_; }

  Status ReadFile(std::string_view path, std::string* contents) override {
    if (Status s = Check(Op::kRead, "read", path); !s.ok()) {
      contents->clear();
      return s;
    }
    return After(Op::kRead, EnvWrapper::ReadFile(path, contents));
  }
  Status ReadCompanion(std::string_view path, std::string_view beside,
                       std::string* contents) override {
    if (Status s = Check(Op::kRead, "read", path); !s.ok()) {
      contents->clear();
      return s;
    }
    return After(Op::kRead, EnvWrapper::ReadCompanion(path, beside, contents));
  }
  Status AppendFile(std::string_view path, std::string_view data) override {
    if (Status s = Check(Op::kAppend, "append to", path); !s.ok()) {
      if (half_) EnvWrapper::AppendFile(path, Half(data)).IgnoreError();
      return s;
    }
    return After(Op::kAppend, EnvWrapper::AppendFile(path, data));
  }
  Status AppendLocked(std::string_view path, std::string_view data) override {
    if (Status s = Check(Op::kAppendLocked, "append locked to", path); !s.ok()) {
      if (half_) EnvWrapper::AppendLocked(path, Half(data)).IgnoreError();
      return s;
    }
    return EnvWrapper::AppendLocked(path, data);
  }
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    if (Status s = Check(Op::kWriteNew, "create", path); !s.ok()) {
      if (half_) EnvWrapper::WriteNewFile(path, Half(data), access_of).IgnoreError();
      return s;
    }
    return EnvWrapper::WriteNewFile(path, data, access_of);
  }
  Status SyncFile(std::string_view path) override {
    if (Status s = Check(Op::kSync, "sync", path); !s.ok()) return s;
    return EnvWrapper::SyncFile(path);
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    if (Status s = Check(Op::kRename, "rename", from); !s.ok()) return s;
    return After(Op::kRename, EnvWrapper::RenameFile(from, to));
  }
  Status DeleteFile(std::string_view path) override {
    if (Status s = Check(Op::kDelete, "delete", path); !s.ok()) return s;
    return After(Op::kDelete, EnvWrapper::DeleteFile(path));
  }
  Status LinkFile(std::string_view existing, std::string_view new_path) override {
    if (Status s = Check(Op::kLink, "link", existing); !s.ok()) return s;
    return EnvWrapper::LinkFile(existing, new_path);
  }
  Status CreateFolder(std::string_view path) override {
    if (Status s = Check(Op::kCreateFolder, "create folder", path); !s.ok()) return s;
    return EnvWrapper::CreateFolder(path);
  }
  std::unique_ptr<FileLock> LockFile(std::string_view path, bool create,
                                     bool writable = false) override {
    if (!Check(Op::kLockFile, "lock", path).ok()) return nullptr;
    return EnvWrapper::LockFile(path, create, writable);
  }
  // A failing lease is one that cannot be had here (another owner's file, a file system
  // without leases): the replacement then goes on without it.
  LeaseResult LeaseFile(FileLock& lock) override {
    if (!Check(Op::kLease, "lease", "").ok()) return LeaseResult::kUnavailable;
    return EnvWrapper::LeaseFile(lock);
  }
  // The held file's reads and appends fail as the named file's do.
  Status ReadHeld(FileLock& lock, int64_t offset, std::string* out) override {
    if (Status s = Check(Op::kRead, "read held", ""); !s.ok()) {
      out->clear();
      return s;
    }
    return After(Op::kRead, EnvWrapper::ReadHeld(lock, offset, out));
  }
  Status AppendHeld(FileLock& lock, std::string_view data) override {
    if (Status s = Check(Op::kAppend, "append to held", ""); !s.ok()) {
      if (half_) EnvWrapper::AppendHeld(lock, Half(data)).IgnoreError();
      return s;
    }
    return After(Op::kAppend, EnvWrapper::AppendHeld(lock, data));
  }
  // The open takes the lock (kLockFile); its appends are kAppendLocked, its cuts
  // kTruncate.
  std::unique_ptr<LockedAppendFile> OpenAppendLocked(std::string_view path,
                                                     Status* status) override {
    if (Status s = Check(Op::kLockFile, "lock", path); !s.ok()) {
      *status = s;
      return nullptr;
    }
    auto file = EnvWrapper::OpenAppendLocked(path, status);
    if (!file) return file;
    return std::make_unique<LockedAppend>(*this, std::string(path), std::move(file));
  }
  std::unique_ptr<FileLock> TryLockFile(std::string_view path, bool* busy) override {
    *busy = false;
    if (!Check(Op::kLockFile, "lock", path).ok()) return nullptr;
    return EnvWrapper::TryLockFile(path, busy);
  }
  std::unique_ptr<RandomAccessFile> OpenRandomAccess(std::string_view path) override {
    auto file = EnvWrapper::OpenRandomAccess(path);
    if (!file) return file;
    return std::make_unique<File>(*this, std::string(path), std::move(file));
  }

 private:
  struct Plan {
    std::vector<Op> ops;
    int countdown = 0;  // 0: no failure planned
    int error_number = 0;
    Part part = Part::kNothing;
  };

  class File : public RandomAccessFile {
   public:
    File(FaultEnv& env, std::string path, std::unique_ptr<RandomAccessFile> base)
        : env_(env), path_(std::move(path)), base_(std::move(base)) {}
    Status ReadInto(int64_t offset, size_t n, char* dst, size_t* got) override {
      return base_->ReadInto(offset, n, dst, got);
    }
    Status Write(int64_t offset, std::string_view data) override {
      if (Status s = env_.Check(Op::kRandomWrite, "write", path_); !s.ok()) {
        if (env_.half_) base_->Write(offset, Half(data)).IgnoreError();
        return s;
      }
      return base_->Write(offset, data);
    }
    Status Truncate(int64_t length) override {
      if (Status s = env_.Check(Op::kTruncate, "truncate", path_); !s.ok()) return s;
      return base_->Truncate(length);
    }

   private:
    FaultEnv& env_;
    std::string path_;
    std::unique_ptr<RandomAccessFile> base_;
  };

  class LockedAppend : public LockedAppendFile {
   public:
    LockedAppend(FaultEnv& env, std::string path, std::unique_ptr<LockedAppendFile> base)
        : env_(env), path_(std::move(path)), base_(std::move(base)) {}
    const FileStamp& stamp() const override { return base_->stamp(); }
    Status Append(std::string_view data) override {
      if (Status s = env_.Check(Op::kAppendLocked, "append locked to", path_); !s.ok()) {
        if (env_.half_) base_->Append(Half(data)).IgnoreError();
        return s;
      }
      return base_->Append(data);
    }
    Status Truncate(int64_t length) override {
      if (Status s = env_.Check(Op::kTruncate, "truncate", path_); !s.ok()) return s;
      return base_->Truncate(length);
    }

   private:
    FaultEnv& env_;
    std::string path_;
    std::unique_ptr<LockedAppendFile> base_;
  };

  static std::string_view Half(std::string_view data) { return data.substr(0, data.size() / 2); }

  // Counts the call, runs a planned action, and tells whether this call fails; half_ says
  // whether the failing call writes half its bytes first.
  Status Check(Op op, std::string_view what, std::string_view path) {
    const size_t i = static_cast<size_t>(op);
    ++calls_[i];
    if (before_[i]) std::exchange(before_[i], nullptr)();
    half_ = false;
    bool planned = false;
    for (Op o : plan_.ops) planned = planned || o == op;
    if (!planned || plan_.countdown == 0 || --plan_.countdown > 0) return Status::OK();
    ++failures_;
    half_ = plan_.part == Part::kHalf;
    return PosixError(std::string(what) + " " + std::string(path), plan_.error_number);
  }

  std::array<int, static_cast<size_t>(Op::kCount)> calls_{};
  // The action planned after the nth call of an op.
  struct AfterCall {
    int countdown = 0;
    std::function<void()> action;
  };
  Status After(Op op, Status done) {
    AfterCall& a = after_[static_cast<size_t>(op)];
    if (a.action && --a.countdown == 0) std::exchange(a.action, nullptr)();
    return done;
  }

  std::array<std::function<void()>, static_cast<size_t>(Op::kCount)> before_{};
  std::array<AfterCall, static_cast<size_t>(Op::kCount)> after_{};
  Plan plan_;
  bool half_ = false;
  int failures_ = 0;
};

}  // namespace olm
