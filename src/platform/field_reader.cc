// PLACEHOLDER until the full field reader lands.
#include "platform/field_reader.h"

namespace olm {

bool FieldReader::Next(std::string_view* field) {
  if (pos_ >= buf_.size()) return false;
  size_t e = buf_.find_first_of(",\r\n", pos_);
  if (e == std::string_view::npos) e = buf_.size();
  *field = buf_.substr(pos_, e - pos_);
  pos_ = e + 1;
  return true;
}

}  // namespace olm
