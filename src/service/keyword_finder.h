// Finds a keyword in raw bytes ignoring case (the code page's case pairs), as fast as the
// hardware allows: the keyword scan runs it over whole databank files and looks at fields
// only where it hits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace olm {

class KeywordFinder {
 public:
  KeywordFinder(const CodePage& code_page, std::string_view keyword);

  size_t size() const { return upper_.size(); }

  // The first position in [from, to) where the whole keyword lies inside [from, to),
  // or npos. An empty keyword is found at from (when from < to).
  size_t Find(const char* buf, size_t from, size_t to) const;

  // Whether text contains the keyword ignoring case; an empty keyword is in every text.
  bool In(std::string_view text) const {
    return upper_.empty() || Find(text.data(), 0, text.size()) != std::string_view::npos;
  }

 private:
  bool MatchesAt(const char* p) const;
  size_t FindScalar(const char* buf, size_t from, size_t last) const;
  size_t FindSse2(const char* buf, size_t from, size_t last) const;
  size_t FindAvx2(const char* buf, size_t from, size_t last) const;

  const CodePage& code_page_;
  std::string upper_;  // the keyword in upper case
  // Two anchor positions in the keyword, chosen for bytes that are rare in text, and the
  // two cases of each anchor's byte. A position is looked at only when both anchors hit.
  size_t pos1_ = 0, pos2_ = 0;
  unsigned char a1_ = 0, a1_other_ = 0, a2_ = 0, a2_other_ = 0;
  bool avx2_ = false;
};

}  // namespace olm
