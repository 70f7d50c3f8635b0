// The decimal number that opens a text, as the family's number rules read it: a sign,
// digits, a point and digits, and an exponent only when digits follow its E.
#pragma once

#include <cstddef>
#include <string_view>

namespace olm {

// The length of the longest prefix of text that reads as such a number; 0 when the
// prefix holds no digit (a text that does not begin with a number).
size_t LeadingDecimalLength(std::string_view text);

}  // namespace olm
