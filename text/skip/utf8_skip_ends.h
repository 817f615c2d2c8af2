// Where a walk of the UTF-8 skipper stops: shared by every walk.
#ifndef KOTOSAGU_TEXT_SKIP_UTF8_SKIP_ENDS_H_
#define KOTOSAGU_TEXT_SKIP_UTF8_SKIP_ENDS_H_

namespace kotosagu {

// Where the character that holds `at` starts, not before `floor`.
inline const unsigned char* CharacterStart(const unsigned char* at, const unsigned char* floor) {
  while (at > floor && (*at & 0xC0) == 0x80) --at;
  return at;
}

// Where a walk from `p` that examined every byte before `c` ends: at `c`,
// or where the character that the last of them belongs to starts, where
// that goes on past `c` (its bytes from `c` on were never examined).
inline const unsigned char* WalkStop(const unsigned char* c, const unsigned char* p) {
  if (c == p) return p;
  const unsigned char* start = CharacterStart(c - 1, p);
  unsigned lead = *start;
  long size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return start + size > c ? start : c;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_UTF8_SKIP_ENDS_H_
