// The family-wide rules behind family_names.h.
#include "family/family_names.h"

#include "platform/env.h"
#include "text/text.h"

namespace olm {

bool NamesThisComputer(std::string_view computer_id) {
  const std::string_view id = Trim(computer_id);
  return id.empty() || id == kThisComputer;
}

// Only the first ten characters are compared, with a to z folded to upper case one by one, so "set
// Source = 7" matches and whatever follows the word is not checked.
bool HasSourceHeader(std::string_view text) {
  constexpr std::string_view kWord = "SET SOURCE";
  if (text.size() < kWord.size()) return false;
  for (size_t i = 0; i < kWord.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return false;
  }
  return true;
}

bool MentionsSourceHeader(std::string_view text) {
  // The word is tried at every offset; an empty text gives false.
  for (size_t at = 0; at < text.size(); ++at) {
    if (HasSourceHeader(text.substr(at))) return true;
  }
  return false;
}

std::string TemporaryFolderFromEnvironment(Env& env) {
  // The first variable that gives a non-empty folder wins; an empty one falls through to the next.
  for (std::string_view variable : {"OLM", "TEMP", "TMP"}) {
    std::string folder = env.FolderVariable(variable);
    if (!folder.empty()) return folder;
  }
  return env.ApplicationFolder();
}

}  // namespace olm
