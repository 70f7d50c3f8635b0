// Windows command-line splitting: any line splits without harm, and words quoted back by
// the Windows rules (the way a launcher builds a command line) split into the same words.
#include "fuzz_check.h"
#include "text/command_line.h"

namespace olm {
namespace {

// The standard quoting for the Windows C runtime: backslashes double before a quote and
// at the end, quotes are escaped, and the word goes in quotes when it needs them.
std::string QuoteWindowsWord(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(word);
  }
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
      out.push_back('"');
    } else {
      out.append(slashes, '\\');
      out.push_back(c);
    }
    slashes = 0;
  }
  out.append(slashes * 2, '\\');
  out.push_back('"');
  return out;
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line = olm::fuzz::AsText(data, size);
  const std::vector<std::string> words = olm::SplitWindowsCommandLine(line);
  // Without a quote, backslashes are plain and the words are the pieces between blanks.
  if (line.find('"') == std::string_view::npos) {
    const std::vector<std::string> pieces = olm::fuzz::PiecesBetweenBlanks(line);
    FUZZ_CHECK(words == pieces);
  }
  std::string again;
  for (const std::string& word : words) {
    if (!again.empty()) again.push_back(' ');
    again.append(olm::QuoteWindowsWord(word));
  }
  FUZZ_CHECK(olm::SplitWindowsCommandLine(again) == words);
  return 0;
}
