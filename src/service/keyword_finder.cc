// The keyword finder: two anchor bytes of the keyword, each in both of its cases, are
// compared against 16 or 32 positions at once; only positions where both anchors hit are
// compared byte by byte through the upper-case table. Anchors are the keyword's rarest
// bytes by a rough frequency of bytes in databank text, so a search over text without the
// keyword rarely stops.
#include "service/keyword_finder.h"

#include <bit>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OLM_FINDER_X86 1
#endif

namespace olm {
namespace {

// How common a byte is in databank text, higher is commoner: blanks, the separators of
// lines and fields, then lower-case letters in their usual order, digits, capitals.
int Commonness(unsigned char b) {
  static constexpr std::string_view kLetters = "etaoinsrhldcumfpgwybvkxjqz";
  if (b == ' ') return 255;
  if (b == '=' || b == '\r' || b == '\n' || b == ',') return 240;
  if (b >= 'a' && b <= 'z') return 230 - static_cast<int>(kLetters.find(static_cast<char>(b))) * 4;
  if (b >= '0' && b <= '9') return 150;
  if (b >= 'A' && b <= 'Z') {
    return 120 - static_cast<int>(kLetters.find(static_cast<char>(b - 'A' + 'a'))) * 2;
  }
  if (b == '.' || b == '-' || b == ':' || b == '\\' || b == '/' || b == '"') return 100;
  if (b < 0x20) return 10;
  if (b >= 0x80) return 30;
  return 60;
}

}  // namespace

KeywordFinder::KeywordFinder(const CodePage& code_page, std::string_view keyword)
    : code_page_(code_page), upper_(code_page.Upper(keyword)) {
  if (upper_.empty()) return;
  // A position's cost is the commonness of both of its cases, since both are searched.
  auto cost = [&](size_t i) {
    unsigned char u = static_cast<unsigned char>(upper_[i]);
    unsigned char o = static_cast<unsigned char>(code_page.OtherCase(upper_[i]));
    return Commonness(u) + (o != u ? Commonness(o) : 0);
  };
  size_t best = 0;
  for (size_t i = 1; i < upper_.size(); ++i) {
    if (cost(i) < cost(best)) best = i;
  }
  size_t second = best;
  for (size_t i = 0; i < upper_.size(); ++i) {
    if (i == best) continue;
    // Prefer a different byte: two anchors on the same byte filter little more than one.
    bool differs = upper_[i] != upper_[best];
    bool second_differs = upper_[second] != upper_[best];
    if (second == best || (differs && !second_differs) ||
        (differs == second_differs && cost(i) < cost(second))) {
      second = i;
    }
  }
  pos1_ = std::min(best, second);
  pos2_ = std::max(best, second);
  a1_ = static_cast<unsigned char>(upper_[pos1_]);
  a1_other_ = static_cast<unsigned char>(code_page.OtherCase(upper_[pos1_]));
  a2_ = static_cast<unsigned char>(upper_[pos2_]);
  a2_other_ = static_cast<unsigned char>(code_page.OtherCase(upper_[pos2_]));
#if OLM_FINDER_X86
  avx2_ = __builtin_cpu_supports("avx2");
#endif
}

bool KeywordFinder::MatchesAt(const char* p) const {
  for (size_t k = 0; k < upper_.size(); ++k) {
    if (code_page_.Upper(p[k]) != upper_[k]) return false;
  }
  return true;
}

size_t KeywordFinder::Find(const char* buf, size_t from, size_t to) const {
  const size_t m = upper_.size();
  if (m == 0) return from < to ? from : std::string_view::npos;
  if (to < from + m) return std::string_view::npos;
  const size_t last = to - m;  // the last position where the keyword fits
#if OLM_FINDER_X86
  return avx2_ ? FindAvx2(buf, from, last) : FindSse2(buf, from, last);
#else
  return FindScalar(buf, from, last);
#endif
}

size_t KeywordFinder::FindScalar(const char* buf, size_t from, size_t last) const {
  for (size_t i = from; i <= last; ++i) {
    const unsigned char b1 = static_cast<unsigned char>(buf[i + pos1_]);
    if ((b1 == a1_ || b1 == a1_other_) && MatchesAt(buf + i)) return i;
  }
  return std::string_view::npos;
}

#if OLM_FINDER_X86

size_t KeywordFinder::FindSse2(const char* buf, size_t from, size_t last) const {
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(a1_));
  const __m128i o1 = _mm_set1_epi8(static_cast<char>(a1_other_));
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(a2_));
  const __m128i o2 = _mm_set1_epi8(static_cast<char>(a2_other_));
  size_t i = from;
  // Blocks of 16 starting positions; the loads at the anchors stay inside the keyword's
  // span of the last block, so inside the buffer.
  for (; i + 15 <= last; i += 16) {
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + pos1_));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + pos2_));
    const __m128i hit1 = _mm_or_si128(_mm_cmpeq_epi8(v1, c1), _mm_cmpeq_epi8(v1, o1));
    const __m128i hit2 = _mm_or_si128(_mm_cmpeq_epi8(v2, c2), _mm_cmpeq_epi8(v2, o2));
    uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(hit1, hit2)));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(std::countr_zero(mask));
      if (MatchesAt(buf + at)) return at;
      mask &= mask - 1;
    }
  }
  return FindScalar(buf, i, last);
}

__attribute__((target("avx2"))) size_t KeywordFinder::FindAvx2(const char* buf, size_t from,
                                                               size_t last) const {
  const __m256i c1 = _mm256_set1_epi8(static_cast<char>(a1_));
  const __m256i o1 = _mm256_set1_epi8(static_cast<char>(a1_other_));
  const __m256i c2 = _mm256_set1_epi8(static_cast<char>(a2_));
  const __m256i o2 = _mm256_set1_epi8(static_cast<char>(a2_other_));
  size_t i = from;
  for (; i + 31 <= last; i += 32) {
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i + pos1_));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i + pos2_));
    const __m256i hit1 = _mm256_or_si256(_mm256_cmpeq_epi8(v1, c1), _mm256_cmpeq_epi8(v1, o1));
    const __m256i hit2 = _mm256_or_si256(_mm256_cmpeq_epi8(v2, c2), _mm256_cmpeq_epi8(v2, o2));
    uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(hit1, hit2)));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(std::countr_zero(mask));
      if (MatchesAt(buf + at)) return at;
      mask &= mask - 1;
    }
  }
  return FindSse2(buf, i, last);
}

#else

size_t KeywordFinder::FindSse2(const char* buf, size_t from, size_t last) const {
  return FindScalar(buf, from, last);
}
size_t KeywordFinder::FindAvx2(const char* buf, size_t from, size_t last) const {
  return FindScalar(buf, from, last);
}

#endif

}  // namespace olm
