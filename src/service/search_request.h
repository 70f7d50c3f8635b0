// The texts of a request to the service: its command word, and the databank, keyword and
// search name of a search in the path form ("aDatabank, aKeyword") or the STANDARD form
// ("Standard, anAppShortName, aDatabank, aKeyword").
#pragma once

#include <string>
#include <string_view>

#include "text/code_page.h"

namespace olm {

// The text before the first comma (all of it without one), blanks removed, in upper case.
std::string CommandWord(const CodePage& code_page, std::string_view message);

struct PathFormRequest {
  bool has_comma = false;  // without one the request is not a search at all
  std::string databank;    // a file path or a key of "C:\FileLoc"; also the search name
  std::string keyword;     // may hold commas
};
PathFormRequest ParsePathForm(std::string_view message);

struct StandardFormRequest {
  std::string app_short_name;
  std::string databank;  // may hold commas
  std::string keyword;
  std::string search_name() const { return app_short_name + " " + databank; }
};
StandardFormRequest ParseStandardForm(std::string_view message);

}  // namespace olm
