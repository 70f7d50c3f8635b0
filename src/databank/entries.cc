// Entry search and removal, and the two numbering helpers of the store.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "databank/data.h"
#include "text/numbers.h"
#include "text/text.h"

namespace olm {

void Data::RemoveEntry(std::string_view databank, std::string_view key) {
  WriteRecord record(*this, databank);
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial 0 RemoveEntry [" + std::string(key) +
               "]");
  }
  Set(databank, key, {});
}

std::string Data::FindEntry(std::string_view databank, std::string_view text) {
  std::string result;
  int file_number = 0;
  const std::string path = Resolve(databank);
  if (env_.FileExists(path)) {
    const std::string_view wanted = Trim(text);
    // The last matching line wins, so the whole file is read.
    file_number = ReadLines(path, [&](const Line& line) {
      const size_t eq = line.text.find('=');
      if (eq == std::string_view::npos) return true;
      const std::string_view value_part = line.text.substr(eq + 1);
      // An empty text is found in every value that is not empty itself.
      if (!value_part.empty() && code_page_.ContainsIgnoreCase(value_part, wanted)) {
        result = Trim(line.text.substr(0, eq));
      }
      return true;
    });
  }
  if (data_log_on_) {
    WriteIOLog("Database " + std::string(databank) + " serial " + std::to_string(file_number) +
               " FindEntry [" + std::string(text) + "] ==>> [" + result + "]");
  }
  return result;
}

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t length = LeadingDecimalLength(text.substr(i));
  if (length == 0) return 0;
  std::string number(text.substr(i, length));
  errno = 0;
  double value = std::strtod(number.c_str(), nullptr);
  if (errno == ERANGE || !std::isfinite(value)) return 0;
  double rounded = std::nearbyint(value);  // halves go to the even neighbour
  if (rounded < std::numeric_limits<int32_t>::min() ||
      rounded > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(rounded);
}

int32_t Data::NumberAfterLetters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 'A') return LeadingNumber(text.substr(i));
  }
  return 0;
}

std::string Data::FreeNumberedPath(std::string_view folder) {
  std::string base(folder);
  if (base.empty() || base.back() != '\\') base.push_back('\\');
  for (int64_t n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    // Anything of that name, a folder too, makes the number taken.
    if (!env_.Stat(candidate)) return candidate;
  }
}

}  // namespace olm
