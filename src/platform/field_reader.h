// Reads a file as comma-delimited fields, the way the keyword scan walks a databank: a
// field ends at a comma or a line end; blanks at its start are skipped; a field that
// begins with a double quote runs to the next double quote, quotes not included.
#pragma once

#include <cstddef>
#include <string_view>

namespace olm {

class FieldReader {
 public:
  explicit FieldReader(std::string_view buffer) : buf_(buffer) {}

  // Gives the next field (a view into the buffer); false at the end of the buffer.
  bool Next(std::string_view* field);

 private:
  std::string_view buf_;
  size_t pos_ = 0;
};

}  // namespace olm
