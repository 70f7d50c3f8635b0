// Small text helpers shared by every module: trimming blanks (spaces only; tabs, CR and LF
// stay), and line ends made visible for log lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace olm {

inline std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

inline std::string TrimCopy(std::string_view s) {
  return std::string(Trim(s));
}

inline bool Contains(std::string_view hay, char c) {
  return hay.find(c) != std::string_view::npos;
}

// A text as one log line can hold it: CR and LF shown as "<CR>" and "<LF>".
inline std::string ShowLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace olm
