// Splitting a command line into words by the rules of the Windows C runtime (the rules
// of 2008 and later), so that command lines stored for the family's programs mean on
// this host what they mean on Windows. Every word, the first included, follows the same
// rules; a program path holds no double quotes, so this changes nothing for it.
#include "text/command_line.h"

namespace olm {

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> words;
  const size_t n = line.size();
  size_t i = 0;
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n) {
      size_t slashes = 0;
      while (i < n && line[i] == '\\') ++slashes, ++i;
      if (i < n && line[i] == '"') {
        // 2n backslashes and a quote: n backslashes, and the quote groups;
        // 2n+1 backslashes and a quote: n backslashes and a literal quote.
        word.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          word += '"';
        } else if (quoted && i + 1 < n && line[i + 1] == '"') {
          word += '"';  // "" inside quotes: a literal quote, still quoted
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      word.append(slashes, '\\');  // backslashes not before a quote are literal
      if (i >= n || (!quoted && (line[i] == ' ' || line[i] == '\t'))) break;
      word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace olm
