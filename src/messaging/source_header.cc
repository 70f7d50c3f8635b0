// Source headers: the first line of every message, naming the computer that sent it.
#include "family/family_names.h"
#include "messaging/file.h"
#include "text/text.h"

namespace olm {

std::string File::MakeSourceHeader(std::string& source, std::string_view message) {
  if (Trim(message).empty()) return {};
  if (NamesThisComputer(source)) source = local_id_.GetLocalID();
  std::string entry;
  entry.reserve(kSourceHeader.size() + source.size() + 2 + message.size());
  entry.append(kSourceHeader).append(source).append("\r\n").append(message);
  return entry;
}

SourcedMessage File::ParseSourceHeader(std::string_view text) {
  if (HasSourceHeader(text)) {
    last_parsed_message_ = SplitSourceHeader(text);
  } else {
    last_parsed_message_ = SourcedMessage{local_id_.GetLocalID(), std::string(text)};
  }
  return last_parsed_message_;
}

}  // namespace olm
