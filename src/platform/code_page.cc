// PLACEHOLDER: ASCII-only; the full Windows-1250/1252 tables replace this.
#include "platform/code_page.h"

namespace olm {

// The upper-case table maps only ASCII a to z onto A to Z, as 'q' (113) to 'Q' (81). Every other
// byte maps to itself, including those from 128 to 255.
CodePage::CodePage(Id id) : id_(id) {
  for (int i = 0; i < 256; ++i) upper_[i] = (i >= 'a' && i <= 'z') ? i - 32 : i;
  high_.fill(0);
}

// Only the exact text "1252" picks that page; any other setting, the empty one included, gives
// 1250.
CodePage CodePage::FromSetting(std::string_view setting) {
  return CodePage(setting == "1252" ? Id::k1252 : Id::k1250);
}

std::string CodePage::ToUtf8(std::string_view bytes) const { return std::string(bytes); }
std::string CodePage::FromUtf8(std::string_view utf8) const { return std::string(utf8); }

std::string CodePage::Upper(std::string_view text) const {
  std::string out(text);
  UpperInPlace(out);
  return out;
}

void CodePage::UpperInPlace(std::string& text) const {
  for (char& c : text) c = Upper(c);
}

// Texts of different lengths never match, because the comparison is byte by byte after case
// mapping.
bool CodePage::EqualsIgnoreCase(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// An empty needle matches at 0, even in an empty hay. Otherwise each start where the needle fits
// is tried from the left. For example, hay "abcABC" with needle "BC" gives 1, and npos means no
// match.
size_t CodePage::FindIgnoreCase(std::string_view hay, std::string_view needle) const {
  if (needle.empty()) return 0;
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    if (EqualsIgnoreCase(hay.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

}  // namespace olm
