// Cutting requests into their parts. Blanks (spaces) are removed at both ends of every
// part; tabs and line breaks stay, as everywhere in the family's texts.
#include "service/search_request.h"

#include "text/text.h"

namespace olm {

std::string CommandWord(const CodePage& code_page, std::string_view message) {
  return code_page.Upper(Trim(message.substr(0, message.find(','))));
}

PathFormRequest ParsePathForm(std::string_view message) {
  PathFormRequest request;
  const size_t comma = message.find(',');
  if (comma == std::string_view::npos) return request;
  request.has_comma = true;
  request.databank = TrimCopy(message.substr(0, comma));
  request.keyword = TrimCopy(message.substr(comma + 1));
  return request;
}

StandardFormRequest ParseStandardForm(std::string_view message) {
  StandardFormRequest request;
  const size_t comma = message.find(',');
  const std::string_view rest =
      Trim(comma == std::string_view::npos ? message : message.substr(comma + 1));
  const size_t first = rest.find(',');
  const size_t last = rest.rfind(',');
  if (first == std::string_view::npos) {
    request.keyword = rest;
    return request;
  }
  request.app_short_name = TrimCopy(rest.substr(0, first));
  if (last > first) request.databank = TrimCopy(rest.substr(first + 1, last - first - 1));
  request.keyword = TrimCopy(rest.substr(last + 1));
  return request;
}

}  // namespace olm
