// File numbers: the lowest whole number from 1 that no file open in the process uses,
// taken when a file is opened and given back when it is closed. Log lines cite them.
#pragma once

#include <cstddef>
#include <vector>

namespace olm {

class FileNumbers {
 public:
  // Holds one number for as long as it lives; the number is free again afterwards.
  class Handle {
   public:
    Handle() = default;
    Handle(Handle&& other) noexcept : table_(other.table_), number_(other.number_) {
      other.table_ = nullptr;
      other.number_ = 0;
    }
    Handle& operator=(Handle&& other) noexcept {
      if (this != &other) {
        Release();
        table_ = other.table_;
        number_ = other.number_;
        other.table_ = nullptr;
        other.number_ = 0;
      }
      return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Release(); }

    int number() const { return number_; }
    void Release() {
      if (table_ != nullptr) table_->Free(number_);
      table_ = nullptr;
    }

   private:
    friend class FileNumbers;
    Handle(FileNumbers* table, int number) : table_(table), number_(number) {}
    FileNumbers* table_ = nullptr;
    int number_ = 0;
  };

  Handle Take() {
    int n = LowestFree();
    if (static_cast<size_t>(n) >= in_use_.size()) in_use_.resize(n + 1, false);
    in_use_[n] = true;
    return Handle(this, n);
  }

  int LowestFree() const {
    for (size_t n = 1; n < in_use_.size(); ++n) {
      if (!in_use_[n]) return static_cast<int>(n);
    }
    return in_use_.empty() ? 1 : static_cast<int>(in_use_.size());
  }

 private:
  void Free(int n) {
    if (n > 0 && static_cast<size_t>(n) < in_use_.size()) in_use_[n] = false;
  }
  std::vector<bool> in_use_;  // index 0 unused
};

}  // namespace olm
