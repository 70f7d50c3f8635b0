// An Env that fails chosen calls: the Nth call of a kind, with a chosen OS error, and
// hands every other call to the Env it wraps (a FakeClockEnv, say). For tests of what a
// failed write leaves behind.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/env_wrapper.h"

namespace olm {

class FaultEnv : public EnvWrapper {
 public:
  enum class Op { kRead, kAppend, kWriteNew, kRandomWrite, kSync, kRename, kDelete, kLink, kCount };

  using EnvWrapper::EnvWrapper;

  // The nth call of op from now on (1: the next one) fails with error_number.
  void FailNth(Op op, int nth, int error_number) {
    Rule& r = rules_[static_cast<size_t>(op)];
    r.countdown = nth;
    r.error_number = error_number;
  }
  void FailNext(Op op, int error_number) { FailNth(op, 1, error_number); }
  // Calls of op so far.
  int calls(Op op) const { return rules_[static_cast<size_t>(op)].calls; }
  // Failures made so far.
  int failures() const { return failures_; }

  Status ReadFile(std::string_view path, std::string* contents) override {
    if (Status s = Check(Op::kRead, "read", path); !s.ok()) {
      contents->clear();
      return s;
    }
    return EnvWrapper::ReadFile(path, contents);
  }
  Status AppendFile(std::string_view path, std::string_view data) override {
    if (Status s = Check(Op::kAppend, "append to", path); !s.ok()) return s;
    return EnvWrapper::AppendFile(path, data);
  }
  Status WriteNewFile(std::string_view path, std::string_view data,
                      std::string_view access_of = {}) override {
    if (Status s = Check(Op::kWriteNew, "create", path); !s.ok()) return s;
    return EnvWrapper::WriteNewFile(path, data, access_of);
  }
  Status SyncFile(std::string_view path) override {
    if (Status s = Check(Op::kSync, "sync", path); !s.ok()) return s;
    return EnvWrapper::SyncFile(path);
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    if (Status s = Check(Op::kRename, "rename", from); !s.ok()) return s;
    return EnvWrapper::RenameFile(from, to);
  }
  Status DeleteFile(std::string_view path) override {
    if (Status s = Check(Op::kDelete, "delete", path); !s.ok()) return s;
    return EnvWrapper::DeleteFile(path);
  }
  Status LinkFile(std::string_view existing, std::string_view new_path) override {
    if (Status s = Check(Op::kLink, "link", existing); !s.ok()) return s;
    return EnvWrapper::LinkFile(existing, new_path);
  }
  std::unique_ptr<RandomAccessFile> OpenRandomAccess(std::string_view path) override {
    auto file = EnvWrapper::OpenRandomAccess(path);
    if (!file) return file;
    return std::make_unique<File>(*this, std::string(path), std::move(file));
  }

 private:
  struct Rule {
    int calls = 0;
    int countdown = 0;  // 0: no failure planned
    int error_number = 0;
  };

  class File : public RandomAccessFile {
   public:
    File(FaultEnv& env, std::string path, std::unique_ptr<RandomAccessFile> base)
        : env_(env), path_(std::move(path)), base_(std::move(base)) {}
    Status ReadInto(int64_t offset, size_t n, char* dst, size_t* got) override {
      return base_->ReadInto(offset, n, dst, got);
    }
    Status Write(int64_t offset, std::string_view data) override {
      if (Status s = env_.Check(Op::kRandomWrite, "write", path_); !s.ok()) return s;
      return base_->Write(offset, data);
    }
    Status Truncate(int64_t length) override { return base_->Truncate(length); }

   private:
    FaultEnv& env_;
    std::string path_;
    std::unique_ptr<RandomAccessFile> base_;
  };

  Status Check(Op op, std::string_view what, std::string_view path) {
    Rule& r = rules_[static_cast<size_t>(op)];
    ++r.calls;
    if (r.countdown == 0 || --r.countdown > 0) return Status::OK();
    ++failures_;
    return PosixError(std::string(what) + " " + std::string(path), r.error_number);
  }

  std::array<Rule, static_cast<size_t>(Op::kCount)> rules_{};
  int failures_ = 0;
};

}  // namespace olm
