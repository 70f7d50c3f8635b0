// The number rules: LeadingNumber and NumberAfterLetters on any text. The sanitizers
// watch the conversion from the decimal reading to 32 bits; the checks hold the result
// to a plain reading wherever the text begins with a short whole number.
#include "databank/data.h"
#include "fuzz_check.h"

namespace olm {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of text when it is blanks, an optional sign and one to nine digits followed
// by nothing that continues a number; false otherwise.
bool PlainWholeNumber(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t start = i;
  int64_t n = 0;
  while (i < text.size() && IsDigit(text[i]) && i - start < 9) n = n * 10 + (text[i++] - '0');
  if (i == start || (i < text.size() &&
                     (IsDigit(text[i]) || text[i] == '.' || text[i] == 'e' || text[i] == 'E'))) {
    return false;
  }
  *value = static_cast<int32_t>(negative ? -n : n);
  return true;
}

}  // namespace
}  // namespace olm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = olm::fuzz::AsText(data, size);
  const int32_t leading = olm::LeadingNumber(text);
  int32_t plain;
  if (olm::PlainWholeNumber(text, &plain)) FUZZ_CHECK(leading == plain);
  // A text that begins with no digit (after blanks and a sign) reads as 0.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  if (i >= text.size() || !olm::IsDigit(text[i])) FUZZ_CHECK(leading == 0);

  const int32_t after_letters = olm::Data::NumberAfterLetters(text);
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) >= 'A') ++first;
  if (first == text.size()) FUZZ_CHECK(after_letters == 0);
  if (olm::PlainWholeNumber(text.substr(first), &plain)) FUZZ_CHECK(after_letters == plain);
  return 0;
}
