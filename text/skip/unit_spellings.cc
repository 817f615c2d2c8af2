#include "text/skip/unit_spellings.h"

#include <algorithm>
#include <iterator>

#include "text/byte_classes.h"
#include "text/skip/nibble_sets.h"

namespace kotosagu {
namespace {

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
  NibbleSet tables = MakeNibbleSet([&s](unsigned b) { return s.may_follow[b]; });
  std::copy(std::begin(tables.low), std::end(tables.low), s.follow_low);
  std::copy(std::begin(tables.high), std::end(tables.high), s.follow_high);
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
