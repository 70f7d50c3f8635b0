// The single-byte code page of family texts (Windows-1250 or Windows-1252): conversion of
// file names to and from UTF-8, and the code page's own upper-casing and case-insensitive
// comparison. File contents are never converted; only names and case folding use this.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace olm {

class CodePage {
 public:
  enum class Id { k1250, k1252 };

  explicit CodePage(Id id = Id::k1250);

  // "1252" selects Windows-1252; anything else (including empty) is Windows-1250.
  static CodePage FromSetting(std::string_view setting);

  Id id() const { return id_; }

  // Code-page bytes to UTF-8. Bytes the code page leaves undefined map to the C1 control
  // of the same number (0x81 to U+0081), as Windows maps them, so every byte has a name
  // of its own and converts back.
  std::string ToUtf8(std::string_view bytes) const;
  // UTF-8 to code-page bytes. Characters the code page cannot hold, and invalid UTF-8,
  // become '?'.
  std::string FromUtf8(std::string_view utf8) const;

  char Upper(char c) const { return static_cast<char>(upper_[static_cast<unsigned char>(c)]); }
  std::string Upper(std::string_view text) const;
  // The other member of a byte's case pair (the byte itself when it has none): the two
  // bytes that compare equal to it ignoring case.
  char OtherCase(char c) const {
    return static_cast<char>(other_case_[static_cast<unsigned char>(c)]);
  }
  void UpperInPlace(std::string& text) const;
  // Inline: the store compares a key with every line's key.
  bool EqualsIgnoreCase(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (upper_[static_cast<unsigned char>(a[i])] != upper_[static_cast<unsigned char>(b[i])]) {
        return false;
      }
    }
    return true;
  }
  // Position of the first occurrence of needle in haystack ignoring case, or npos.
  // An empty needle is found at 0.
  size_t FindIgnoreCase(std::string_view haystack, std::string_view needle) const;
  bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) const {
    return FindIgnoreCase(haystack, needle) != std::string_view::npos;
  }

 private:
  Id id_;
  std::array<unsigned char, 256> upper_;
  // The other member of each byte's case pair (itself when it has none): the two bytes
  // FindIgnoreCase looks for when it hunts for a needle's first byte.
  std::array<unsigned char, 256> other_case_;
  std::array<char16_t, 128> high_;  // Unicode of bytes 0x80..0xFF
};

}  // namespace olm
