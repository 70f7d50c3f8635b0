// PLACEHOLDER until the Windows splitting rules land.
#include "platform/command_line.h"

namespace olm {

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : line) {
    if (c == ' ') { if (!cur.empty()) words.push_back(cur); cur.clear(); }
    else cur += c;
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

}  // namespace olm
