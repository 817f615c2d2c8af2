// The spellings of a fold unit: every way the text may hold a unit of the
// compiled pattern, and the bytes that may follow a pattern's first unit in
// a match. The skipper stops only where these stand.
#ifndef KOTOSAGU_TEXT_SKIP_UNIT_SPELLINGS_H_
#define KOTOSAGU_TEXT_SKIP_UNIT_SPELLINGS_H_

#include <bitset>
#include <string_view>

#include "text/byte_classes.h"
#include "text/fold.h"

namespace kotosagu {

// Calls `single(b)` for every single byte and `pair(lead, code)` for every
// double-byte character, in code order, that the text may hold for the
// single-byte unit `unit`: the same byte in either case, and the full-width,
// hiragana and katakana forms that fold to it.
template <typename Single, typename Pair>
void ForEachSpelling(unsigned char unit, Single single, Pair pair) {
  for (unsigned b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    if (byte_classes[c] == ByteClass::kUnit && ToLowerCode(c) == unit) single(c);
  }
  for (unsigned code = 0x8100; code < 0x10000; ++code) {
    unsigned lead = code >> 8;
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    CharCode half = ToSingleByte(static_cast<CharCode>(code));
    if (half != code && ToLowerCode(half) == unit) pair(lead, code);
  }
}

// The spellings of one unit of a pattern as the text may hold them: at most
// two single bytes (a letter in both cases) and, under at most two lead
// bytes, at most three second bytes each. Then the bytes that may follow
// the unit in a match: those that may begin the next unit, and those that
// form no unit (control bytes, spaces, half-width sound marks, and the lead
// byte of the ideographic space); the fixed ranges of the latter are not
// listed. Where the unit ends the pattern, any byte may follow.
struct UnitSpellings {
  int single_count = 0;
  unsigned char singles[2] = {};
  int lead_count = 0;
  unsigned char leads[2] = {};
  int second_count[2] = {};
  unsigned char seconds[2][3] = {};
  bool any_follows = true;
  int follow_count = 0;
  unsigned char follows[5] = {};
  // The bytes that may follow, all of them, as nibble tables: a byte may
  // follow when the entries for its low and its high nibble share a bit.
  unsigned char follow_low[16] = {};
  unsigned char follow_high[16] = {};
  // The same again as sets: the single bytes, the pairs (indexed by
  // lead * 256 + second) and the bytes that may follow.
  std::bitset<256> is_single;
  std::bitset<65536> is_pair;
  std::bitset<256> may_follow;
};

// The spellings of a pattern's first unit, and of the unit after it.
struct FirstUnitSpellings : UnitSpellings {
  // The second unit's, for a pattern of two units or more; otherwise (and
  // for a lone lead byte, which never matches) no spelling and any byte
  // following.
  UnitSpellings second;
  // Whether the second unit is the first again, so that their spellings
  // are the same; otherwise they have none in common.
  bool second_is_first = false;
};

// The spellings of the first two units of the compiled `pattern`; none,
// with any byte following, where the pattern has no such unit.
FirstUnitSpellings FindFirstUnitSpellings(std::string_view pattern);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_UNIT_SPELLINGS_H_
