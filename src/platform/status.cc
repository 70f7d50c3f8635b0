// Status texts.
#include "platform/status.h"

#include <errno.h>
#include <string.h>

namespace olm {

Status Status::Error(std::string_view context, std::string_view message) {
  Status s;
  s.state_ = std::make_unique<State>();
  s.state_->text.append(context).append(": ").append(message);
  return s;
}

Status PosixError(std::string_view context, int error_number) {
  char buf[256];
  // The GNU strerror_r gives its text back, not always in buf.
  const char* text = ::strerror_r(error_number, buf, sizeof buf);
  Status s = Status::Error(context, text);
  s.state_->error_number = error_number;
  return s;
}

bool Status::IsNotFound() const {
  return state_ != nullptr && state_->error_number == ENOENT;
}

std::string Status::ToString() const {
  return state_ ? state_->text : std::string("OK");
}

}  // namespace olm
