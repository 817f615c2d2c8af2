// The per-byte step's comparison of one unit, as the skippers follow a
// possible match without the matcher: used where a skip has found a place
// that spells the first unit and looks ahead to rule the match out.
#ifndef KOTOSAGU_TEXT_SKIP_FOLLOW_UNIT_H_
#define KOTOSAGU_TEXT_SKIP_FOLLOW_UNIT_H_

#include <cstddef>

#include "text/byte_classes.h"
#include "text/fold.h"

namespace kotosagu {

// Whether the unit at `unit` (a lead byte and its second, where `pair`; else
// one byte) goes on with `pattern` (`size` bytes, a NUL after them) from
// `pos`, which it then advances past the unit. A byte that forms no unit,
// and the ideographic space, go on without moving it.
inline bool FollowUnit(const unsigned char* pattern, std::size_t size, std::size_t& pos,
                       const unsigned char* unit, bool pair) {
  if (!pair) {
    if (FormsNoUnit(unit[0])) return true;
    if (pattern[pos] != ToLowerCode(unit[0])) return false;
    ++pos;
    return true;
  }
  auto code = static_cast<CharCode>(unit[0] << 8 | unit[1]);
  CharCode half = ToSingleByte(code);
  if (half == code) {
    if (pos + 2 > size || pattern[pos] != unit[0] || pattern[pos + 1] != unit[1]) return false;
    pos += 2;
    return true;
  }
  if (half == 0x20) return true;  // the ideographic space takes no part
  if (pattern[pos] != ToLowerCode(half)) return false;
  ++pos;
  return true;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_FOLLOW_UNIT_H_
