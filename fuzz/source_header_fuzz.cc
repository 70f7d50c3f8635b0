// The source header: any text splits without fault into an ID without blanks at its ends
// and without a line end, and a message; a header made from an ID and a message splits
// back into them (the ID trimmed, the message trimmed and without one leading and one
// trailing CR LF).
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "messaging/entry_format.h"

namespace olm {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void CheckAnyText(std::string_view text) {
  const bool has = HasSourceHeader(text);
  std::string upper(text.substr(0, 10));
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  FUZZ_CHECK(has == (upper == "SET SOURCE"));
  const SourcedMessage m = SplitSourceHeader(text);
  FUZZ_CHECK(TrimBlanks(m.Source) == m.Source);
  FUZZ_CHECK(m.Source.find("\r\n") == std::string::npos);
  FUZZ_CHECK(text.find(m.Source) != std::string_view::npos);
  FUZZ_CHECK(m.Text.size() <= text.size());
  const std::string trimmed = TrimEntryText(text);
  FUZZ_CHECK(TrimBlanks(trimmed) == trimmed);
}

void CheckRoundTrip(std::string_view id, std::string_view message) {
  // An ID as a header carries it: no line end and no "=" in it.
  if (id.find('\r') != std::string_view::npos || id.find('=') != std::string_view::npos) return;
  std::string text = std::string(kSourceHeader) + std::string(id) + "\r\n" + std::string(message);
  const SourcedMessage m = SplitSourceHeader(text);
  FUZZ_CHECK(m.Source == TrimBlanks(id));
  std::string_view body = TrimBlanks(message);
  if (body.starts_with("\r\n")) body.remove_prefix(2);
  if (body.ends_with("\r\n")) body.remove_suffix(2);
  FUZZ_CHECK(m.Text == body);
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  olm::fuzz::InputReader in(data, size);
  const uint8_t mode = in.Byte();
  if (mode % 2 == 0) {
    olm::CheckAnyText(olm::fuzz::AsText(data, size).substr(size > 0 ? 1 : 0));
  } else {
    const std::string_view id = in.Text(40);
    const std::string_view message = in.Text(255);
    olm::CheckRoundTrip(id, message);
  }
  return 0;
}
