// The word splitter of `olm batch` scripts.
#include "tools/batch_words.h"

namespace olm {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

BatchLine SplitBatchLine(std::string_view line) {
  BatchLine result;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '#') return result;

  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    // One word: runs of unquoted and quoted text up to the next blank outside quotes.
    std::string word;
    while (i < line.size() && !IsBlank(line[i])) {
      char c = line[i];
      if (c != '\'' && c != '"') {
        word += c;
        ++i;
        continue;
      }
      size_t close = line.find(c, i + 1);
      if (close == std::string_view::npos) {
        result.words.clear();
        result.error = std::string("unclosed ") + c + " quote";
        return result;
      }
      word.append(line.substr(i + 1, close - i - 1));
      i = close + 1;
    }
    result.words.push_back(std::move(word));
  }
  return result;
}

}  // namespace olm
