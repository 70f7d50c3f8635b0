// The comma-field reader against a plain byte-by-byte reading of the same rules: its
// eight-bytes-at-a-time search for a field's end must find what the plain loop finds.
// Every field is a view into the buffer, and an unquoted one holds no comma or line end
// and has no blank at either end.
#include <vector>

#include "fuzz_check.h"
#include "text/field_reader.h"

namespace olm {
namespace {

bool IsDelimiter(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

std::vector<std::string_view> PlainFields(std::string_view b) {
  std::vector<std::string_view> fields;
  const size_t n = b.size();
  size_t pos = 0;
  if (n == 0) return fields;
  while (pos <= n) {
    size_t i = pos;
    while (i < n && b[i] == ' ') ++i;
    if (i < n && b[i] == '"') {
      size_t close = i + 1;
      while (close < n && b[close] != '"') ++close;
      fields.push_back(b.substr(i + 1, close - i - 1));
      i = close < n ? close + 1 : n;
      while (i < n && !IsDelimiter(b[i])) ++i;
    } else {
      size_t start = i;
      while (i < n && !IsDelimiter(b[i])) ++i;
      size_t end = i;
      while (end > start && b[end - 1] == ' ') --end;
      fields.push_back(b.substr(start, end - start));
    }
    if (i >= n) break;
    if (b[i] == ',') {
      pos = i + 1;
    } else {
      i += (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') ? 2 : 1;
      if (i >= n) break;
      pos = i;
    }
  }
  return fields;
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view buffer = olm::fuzz::AsText(data, size);
  const std::vector<std::string_view> expected = olm::PlainFields(buffer);
  olm::FieldReader reader(buffer);
  std::string_view field;
  size_t count = 0;
  while (reader.Next(&field)) {
    FUZZ_CHECK(count < expected.size());
    FUZZ_CHECK(field.data() == expected[count].data() && field.size() == expected[count].size());
    FUZZ_CHECK(field.data() >= buffer.data() &&
               field.data() + field.size() <= buffer.data() + buffer.size());
    const bool quoted = field.data() > buffer.data() && field.data()[-1] == '"';
    if (!quoted) {
      for (char c : field) FUZZ_CHECK(!olm::IsDelimiter(c));
      FUZZ_CHECK(field.empty() || (field.front() != ' ' && field.back() != ' '));
    }
    ++count;
  }
  FUZZ_CHECK(count == expected.size());
  FUZZ_CHECK(!reader.Next(&field));  // stays at its end
  return 0;
}
