// The Windows-1250 and Windows-1252 code pages: their Unicode tables, file-name conversion
// to and from UTF-8, and the upper-case table that every case-insensitive comparison of the
// family goes through.
#include "text/code_page.h"

#include <cstring>

namespace olm {
namespace {

// Unicode of bytes 0x80..0xFF; 0 marks a byte the code page leaves undefined.
constexpr std::array<char16_t, 128> k1250 = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> k1252Low = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

// Simple upper case of the letters these two code pages can hold: Latin-1 and Latin
// Extended-A. Everything else (the micro sign, sharp s, f with hook, symbols) has no
// upper case inside the pages and stays as it is.
char32_t UnicodeUpper(char32_t u) {
  if (u >= 'a' && u <= 'z') return u - 0x20;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
  if (u == 0xFF) return 0x178;
  // Latin Extended-A pairs: capital first in 0100..0137 and 014A..0177, lower case
  // second; in 0139..0148 and 0179..017E the capital is odd. 0130/0131 (dotted and
  // dotless i) fold outside the pair and are left alone.
  if ((u >= 0x100 && u <= 0x12F) || (u >= 0x132 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) {
    return (u & 1) ? u - 1 : u;
  }
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return (u & 1) ? u : u - 1;
  return u;
}

void AppendUtf8(char32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    // Every character of the two pages lies in the Basic Multilingual Plane.
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// Decodes one UTF-8 character at the front of s. Returns the number of bytes taken; *u is
// the character, or -1 when those bytes are a malformed piece (taken whole, so it costs
// one replacement, not one per byte).
size_t DecodeUtf8(std::string_view s, char32_t* u) {
  unsigned char b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *u = b0;
    return 1;
  }
  size_t length;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    *u = static_cast<char32_t>(-1);
    return 1;
  }
  size_t i = 1;
  for (; i < length && i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    value = (value << 6) | (b & 0x3F);
  }
  *u = i == length ? value : static_cast<char32_t>(-1);
  return i;
}

}  // namespace

CodePage::CodePage(Id id) : id_(id) {
  if (id == Id::k1250) {
    high_ = k1250;
  } else {
    for (size_t i = 0; i < 32; ++i) high_[i] = k1252Low[i];
    for (size_t i = 32; i < 128; ++i) high_[i] = static_cast<char16_t>(0x80 + i);
  }
  // An undefined byte stands for its C1 control: distinct names that convert back.
  for (size_t i = 0; i < high_.size(); ++i) {
    if (high_[i] == 0) high_[i] = static_cast<char16_t>(0x80 + i);
  }
  auto unicode = [&](int b) -> char32_t {
    const char32_t u = b < 0x80 ? b : high_[b - 0x80];
    return u >= 0x80 && u < 0xA0 ? 0 : u;  // the C1 stand-ins have no case
  };
  for (int b = 0; b < 256; ++b) {
    upper_[b] = static_cast<unsigned char>(b);
    other_case_[b] = static_cast<unsigned char>(b);
  }
  // A byte upper-cases to the byte of its capital when the page holds that capital.
  for (int b = 0; b < 256; ++b) {
    char32_t u = unicode(b);
    if (u == 0) continue;
    char32_t up = UnicodeUpper(u);
    if (up == u) continue;
    for (int c = 0; c < 256; ++c) {
      if (unicode(c) == up) {
        upper_[b] = static_cast<unsigned char>(c);
        other_case_[b] = static_cast<unsigned char>(c);
        other_case_[c] = static_cast<unsigned char>(b);
        break;
      }
    }
  }
}

CodePage CodePage::FromSetting(std::string_view setting) {
  return CodePage(setting == "1252" ? Id::k1252 : Id::k1250);
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(high_[b - 0x80], &out);
    }
  }
  return out;
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t u;
    size_t n = DecodeUtf8(utf8, &u);
    utf8.remove_prefix(n);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char byte = '?';
    if (u <= 0xFFFF) {
      for (size_t i = 0; i < high_.size(); ++i) {
        if (high_[i] == u) {
          byte = static_cast<char>(0x80 + i);
          break;
        }
      }
    }
    out.push_back(byte);
  }
  return out;
}

std::string CodePage::Upper(std::string_view text) const {
  std::string out(text);
  UpperInPlace(out);
  return out;
}

void CodePage::UpperInPlace(std::string& text) const {
  for (char& c : text) c = Upper(c);
}

size_t CodePage::FindIgnoreCase(std::string_view hay, std::string_view needle) const {
  if (needle.empty()) return 0;
  if (needle.size() > hay.size()) return std::string_view::npos;
  // Candidates are found with memchr for the needle's first byte in each of its two
  // cases (the next hit of each is kept, so every byte is searched at most once per
  // case); the rest of the needle is compared through the upper-case table.
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const unsigned char alt = other_case_[first];
  const char* base = hay.data();
  const char* last = base + (hay.size() - needle.size());  // last possible start
  const size_t span = static_cast<size_t>(last - base) + 1;
  auto next = [&](const char* from, unsigned char c) -> const char* {
    if (from > last) return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(last - from) + 1));
  };
  const char* p1 = static_cast<const char*>(std::memchr(base, first, span));
  const char* p2 = alt == first ? nullptr : static_cast<const char*>(std::memchr(base, alt, span));
  while (p1 != nullptr || p2 != nullptr) {
    const char* p = (p2 == nullptr || (p1 != nullptr && p1 < p2)) ? p1 : p2;
    size_t j = 1;
    while (j < needle.size() && upper_[static_cast<unsigned char>(p[j])] ==
                                    upper_[static_cast<unsigned char>(needle[j])]) {
      ++j;
    }
    if (j == needle.size()) return static_cast<size_t>(p - base);
    if (p == p1) {
      p1 = next(p1 + 1, first);
    } else {
      p2 = next(p2 + 1, alt);
    }
  }
  return std::string_view::npos;
}

}  // namespace olm
