// Reads a file as comma-delimited fields, the way the keyword scan walks a databank: a
// field ends at a comma or a line end; blanks at its start are skipped; a field that
// begins with a double quote runs to the next double quote, quotes not included.
#pragma once

#include <cstddef>
#include <string_view>

namespace olm {

// One field read at a position of a buffer.
struct FieldAt {
  std::string_view text;  // a view into the buffer
  size_t next = 0;        // where the following field starts
  bool ended_by_comma = false;
};

// Reads the field that starts at pos (pos < buffer size). With final false the buffer is
// a window on a longer stream: when the field, or the line end that closes it, may go on
// past the buffer, nothing is read and false is returned, so the caller can bring more
// bytes (keeping those from pos) and try again. With final true the buffer's end ends
// the field.
bool ReadFieldAt(std::string_view buf, size_t pos, bool final, FieldAt* field);

// Every field of a whole buffer, in order.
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
