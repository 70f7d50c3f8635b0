// The result of a host-layer call that can fail, in the manner of LevelDB's Status: OK,
// or what was being done and the OS error that stopped it. An OK status holds nothing
// and costs nothing to make. It converts to true when OK, so callers that only ask
// "did it work?" write `if (!env.DeleteFile(p))`. A status cannot be dropped unseen: a
// failure that a caller may ignore (a cleanup delete) is dropped with IgnoreError(), so
// each such place says it means it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace olm {

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  static Status OK() { return Status(); }
  // A failure that no OS error explains (a path that names nothing, say).
  static Status Error(std::string_view context, std::string_view message);

  bool ok() const { return state_ == nullptr; }
  explicit operator bool() const { return ok(); }
  // The OS error number (errno) of the failure; 0 when OK or when none applies.
  int error_number() const { return state_ ? state_->error_number : 0; }
  bool IsNotFound() const;
  // "OK", or "<context>: <what went wrong>".
  std::string ToString() const;
  // Drops a failure on purpose (a cleanup that may fail; the next writer clears up).
  void IgnoreError() const {}

  Status(const Status& other)
      : state_(other.state_ ? std::make_unique<State>(*other.state_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) state_ = other.state_ ? std::make_unique<State>(*other.state_) : nullptr;
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

 private:
  friend Status PosixError(std::string_view context, int error_number);
  struct State {
    int error_number = 0;
    std::string text;  // context, ": " and the message
  };
  std::unique_ptr<State> state_;
};

// The failure of an OS call: context (the operation and its file) and errno.
Status PosixError(std::string_view context, int error_number);

}  // namespace olm
