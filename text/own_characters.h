// The form a character takes in decoded text where code page 932 cannot
// write it (𠮷, é, an emoji): three double-byte units under lead bytes
// that code page 932 leaves empty, 0x85 and then 0x86 twice, whose second
// bytes, each 0x80 or more, hold the code point seven bits at a time. The
// matcher compares double-byte units as they stand, so such a character
// equals itself and nothing else: no code page 932 character is spelled
// with those leads, and the first unit, the only one under 0x85, marks
// where each such character starts. Code page 932 text may hold the same
// bytes, as pairs that code page leaves unassigned, and so may a search
// string given as its bytes: such a string is never matched against
// decoded text (CompiledPattern::CanMatchIn), and in decoded text the empty
// pattern matches such a character once (StreamMatcher::ReadDecodedText).
#ifndef KOTOSAGU_TEXT_OWN_CHARACTERS_H_
#define KOTOSAGU_TEXT_OWN_CHARACTERS_H_

#include <cstddef>

#include "text/fold.h"

namespace kotosagu {

inline constexpr unsigned char kOwnFirstLead = 0x85;
inline constexpr unsigned char kOwnNextLead = 0x86;
inline constexpr std::size_t kOwnCharacterSize = 6;

// Writes the form of `code_point` (at most 0x10FFFF) at `out` and returns
// the end of what it wrote.
inline unsigned char* WriteOwnCharacter(char32_t code_point, unsigned char* out) {
  out[0] = kOwnFirstLead;
  out[1] = static_cast<unsigned char>(0x80 | code_point >> 14);
  out[2] = kOwnNextLead;
  out[3] = static_cast<unsigned char>(0x80 | (code_point >> 7 & 0x7F));
  out[4] = kOwnNextLead;
  out[5] = static_cast<unsigned char>(0x80 | (code_point & 0x7F));
  return out + kOwnCharacterSize;
}

// Whether the double-byte unit `lead`, `second` is one of the two that
// follow the first in such a character's form.
constexpr bool IsOwnNextUnit(unsigned char lead, unsigned char second) {
  return lead == kOwnNextLead && second >= 0x80;
}

// Whether the compiled pattern `units` holds such a character.
inline bool HoldsOwnCharacter(const unsigned char* units, std::size_t size) {
  for (std::size_t i = 0; i + 1 < size; i += IsLeadByte(units[i]) ? 2 : 1) {
    if (units[i] == kOwnFirstLead && (units[i + 1] & 0x80) != 0) return true;
  }
  return false;
}

// Whether the compiled pattern `units` holds a unit of the same bytes as
// any of the three of such a form: a lead 0x85 or 0x86 and a second byte of
// 0x80 or more.
inline bool HoldsOwnFormUnit(const unsigned char* units, std::size_t size) {
  for (std::size_t i = 0; i + 1 < size; i += IsLeadByte(units[i]) ? 2 : 1) {
    if ((units[i] == kOwnFirstLead || units[i] == kOwnNextLead) && (units[i + 1] & 0x80) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_OWN_CHARACTERS_H_
