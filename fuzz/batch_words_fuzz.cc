// Batch word splitting: any line splits or reports an open quote, never both; and the
// words of a line, quoted back the way a script writer would quote them, split into the
// same words again.
#include "fuzz_check.h"
#include "tools/batch_words.h"

namespace olm {
namespace {

// Quotes a word so that the splitter gives it back: runs without a single quote go in
// single quotes, single quotes go in double quotes; the empty word is ''.
std::string Quote(std::string_view word) {
  if (word.empty()) return "''";
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    size_t j = i;
    if (word[i] == '\'') {
      while (j < word.size() && word[j] == '\'') ++j;
      out.append("\"").append(word.substr(i, j - i)).append("\"");
    } else {
      while (j < word.size() && word[j] != '\'') ++j;
      out.append("'").append(word.substr(i, j - i)).append("'");
    }
    i = j;
  }
  return out;
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line = olm::fuzz::AsText(data, size);
  const olm::BatchLine split = olm::SplitBatchLine(line);
  if (!split.error.empty()) {
    FUZZ_CHECK(split.words.empty());
    return 0;
  }
  std::string again;
  for (const std::string& word : split.words) {
    if (!again.empty()) again.push_back(' ');
    again.append(olm::Quote(word));
  }
  // Without quotes the words are the pieces between blanks and tabs.
  if (line.find_first_of("'\"") == std::string_view::npos) {
    const std::vector<std::string> pieces = olm::fuzz::PiecesBetweenBlanks(line);
    const bool comment = !pieces.empty() && pieces[0][0] == '#';
    FUZZ_CHECK(split.words == (comment ? std::vector<std::string>{} : pieces));
  }
  const olm::BatchLine resplit = olm::SplitBatchLine(again);
  FUZZ_CHECK(resplit.error.empty());
  FUZZ_CHECK(resplit.words == split.words);
  return 0;
}
