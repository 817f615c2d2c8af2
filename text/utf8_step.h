// One character of UTF-8 text: its code point, and the step that writes it
// as decoded text (text/decoded_text.h). The decoders read UTF-8 by it, and
// the UTF-8 skip follows a match with it.
#ifndef KOTOSAGU_TEXT_UTF8_STEP_H_
#define KOTOSAGU_TEXT_UTF8_STEP_H_

#include <cstdint>

#include "text/decoded_text.h"

namespace kotosagu {

// Whether `b` continues a character: 10xxxxxx.
inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The UTF-8 character at `p` (before `end`), a byte of 0x80 or more: its
// code point in `cp`, and how many bytes it takes, counted as a step
// counts them (nothing is written). No overlong forms, no surrogates,
// nothing above U+10FFFF.
inline int DecodeUtf8At(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  unsigned b = p[0];
  int size;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    size = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    size = 3;
    cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    size = 4;
    cp = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < size; ++i) {
    if (p + i == end) return 0;
    unsigned c = p[i];
    if (i == 1 ? c < low || c > high : !IsContinuation(static_cast<unsigned char>(c))) return -i;
    cp = cp << 6 | (c & 0x3F);
  }
  return size;
}

// The step of UTF-8 (text/decoded_text.h).
inline int StepUtf8(const unsigned char* p, const unsigned char* end, const std::uint16_t* table,
                    unsigned char*& out) {
  if (p[0] < 0x80) {
    *out++ = p[0];
    return 1;
  }
  char32_t cp;
  int taken = DecodeUtf8At(p, end, cp);
  if (taken < 0) return Invalid(-taken, out);
  if (taken > 0) out = WriteDecoded(cp, table, out);
  return taken;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_UTF8_STEP_H_
