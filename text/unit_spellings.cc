#include "text/unit_spellings.h"

namespace kotosagu {
namespace {

// Nibble tables for a set of bytes: the high nibbles whose low-nibble sets
// are the same share a bit. Past eight such sets, the last bit takes the
// union of the rest, which only lets more bytes in.
void BuildNibbleSet(const std::bitset<256>& set, unsigned char* low, unsigned char* high) {
  unsigned low_sets[16] = {};
  for (unsigned b = 0; b < 256; ++b) {
    if (set[b]) low_sets[b >> 4] |= 1u << (b & 15);
  }
  unsigned bit_sets[8] = {};
  int bits = 0;
  for (unsigned h = 0; h < 16; ++h) {
    if (low_sets[h] == 0) continue;
    int bit = 0;
    while (bit < bits && bit_sets[bit] != low_sets[h]) ++bit;
    if (bit == bits) {
      if (bits < 8) {
        bit_sets[bits++] = low_sets[h];
      } else {
        bit = 7;
        bit_sets[7] |= low_sets[h];
      }
    }
    high[h] |= static_cast<unsigned char>(1u << bit);
  }
  for (int bit = 0; bit < bits; ++bit) {
    for (unsigned n = 0; n < 16; ++n) {
      if (bit_sets[bit] >> n & 1) low[n] |= static_cast<unsigned char>(1u << bit);
    }
  }
}

// The bytes that may follow a unit, from the unit after it, which starts at
// `next` in `pattern`.
void FindFollows(std::string_view pattern, std::size_t next, UnitSpellings& s) {
  if (next >= pattern.size()) {
    s.may_follow.set();
    return;
  }
  s.any_follows = false;
  auto add = [&](unsigned char b) {
    if (s.may_follow[b]) return;
    s.may_follow.set(b);
    if (!FormsNoUnit(b)) s.follows[s.follow_count++] = b;
  };
  for (unsigned b = 0; b < 256; ++b) {
    if (FormsNoUnit(static_cast<unsigned char>(b))) s.may_follow.set(b);
  }
  add(0x81);  // the ideographic space forms no unit either
  auto b = static_cast<unsigned char>(pattern[next]);
  if (IsLeadByte(b)) {
    add(b);
  } else {
    // Every byte that begins a spelling of the next unit.
    ForEachSpelling(b, add,
                    [&](unsigned lead, unsigned) { add(static_cast<unsigned char>(lead)); });
  }
  BuildNibbleSet(s.may_follow, s.follow_low, s.follow_high);
}

// The spellings of the unit at `at` in `pattern`, and the bytes that may
// follow it; returns where the next unit starts.
std::size_t FindUnitSpellings(std::string_view pattern, std::size_t at, UnitSpellings& s) {
  if (at >= pattern.size()) {
    s.may_follow.set();
    return at;
  }
  auto first = static_cast<unsigned char>(pattern[at]);
  if (IsLeadByte(first)) {
    // A double-byte unit has no other spelling. (A lone lead byte at the end
    // of the pattern never matches, and its empty set stops nowhere.)
    if (at + 1 < pattern.size()) {
      auto second = static_cast<unsigned char>(pattern[at + 1]);
      s.lead_count = 1;
      s.leads[0] = first;
      s.second_count[0] = 1;
      s.seconds[0][0] = second;
      s.is_pair.set(first << 8 | second);
    }
    FindFollows(pattern, at + 2, s);
    return at + 2;
  }
  ForEachSpelling(
      first,
      [&](unsigned char b) {
        s.singles[s.single_count++] = b;  // the byte itself, and a letter's capital
        s.is_single.set(b);
      },
      [&](unsigned lead, unsigned code) {
        if (s.lead_count == 0 || s.leads[s.lead_count - 1] != lead) {
          s.leads[s.lead_count++] = static_cast<unsigned char>(lead);
        }
        int g = s.lead_count - 1;
        s.seconds[g][s.second_count[g]++] = static_cast<unsigned char>(code);
        s.is_pair.set(code);
      });
  FindFollows(pattern, at + 1, s);
  return at + 1;
}

}  // namespace

FirstUnitSpellings FindFirstUnitSpellings(std::string_view pattern) {
  FirstUnitSpellings s;
  std::size_t next = FindUnitSpellings(pattern, 0, s);
  if (s.any_follows) {
    s.second.may_follow.set();
  } else {
    std::size_t after = FindUnitSpellings(pattern, next, s.second);
    s.second_is_first = pattern.substr(0, next) == pattern.substr(next, after - next);
  }
  return s;
}

}  // namespace kotosagu
