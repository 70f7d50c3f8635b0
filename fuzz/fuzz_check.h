// What every fuzz target shares: a check that stops the run with a message the crash
// report shows, a reader that takes small decisions from the front of the input, and
// the plain word split that the splitters are checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace olm::fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of a line between blanks and tabs, empty ones left out: how a splitter of
// words must read a line without quotes.
inline std::vector<std::string> PiecesBetweenBlanks(std::string_view line) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = line.find_first_of(" \t", i);
    if (j == std::string_view::npos) j = line.size();
    if (j > i) pieces.emplace_back(line.substr(i, j - i));
    i = j + 1;
  }
  return pieces;
}

// Takes bytes from the front of the input; an exhausted input gives zeros and empty texts.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : rest_(AsText(data, size)) {}

  bool empty() const { return rest_.empty(); }
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    uint8_t b = static_cast<uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }
  // A text of up to max_length bytes, its length taken from the input first.
  std::string_view Text(size_t max_length) {
    size_t n = Byte() % (max_length + 1);
    if (n > rest_.size()) n = rest_.size();
    std::string_view t = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return t;
  }

 private:
  std::string_view rest_;
};

}  // namespace olm::fuzz
