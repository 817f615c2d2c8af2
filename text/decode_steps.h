// One character of a file's text in each encoding that is decoded: a step
// reads it from `p` (before `end`), writes it as code page 932 text at
// `out` (WriteDecoded) and returns how many bytes it took: a negative count
// where they are not valid in the encoding (kBinaryByte written), 0 where
// `end` cuts the character (nothing written). An invalid sequence takes
// its longest valid beginning, at least one byte (or unit), so that the
// text after it is read as it stands.
#ifndef KOTOSAGU_TEXT_DECODE_STEPS_H_
#define KOTOSAGU_TEXT_DECODE_STEPS_H_

#include <cstdint>

#include "text/code_tables.h"
#include "text/cp932_unicode.h"

namespace kotosagu {

// The most bytes one character takes in any of them.
inline constexpr int kLongestCharacter = 4;

inline int Invalid(int taken, unsigned char*& out) {
  *out++ = kBinaryByte;
  return -taken;
}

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

// UTF-16 in either order: a surrogate pair is one character, a lone
// surrogate is not valid.
template <bool kBigEndian>
inline int StepUtf16(const unsigned char* p, const unsigned char* end, const std::uint16_t* table,
                     unsigned char*& out) {
  auto unit = [&](int at) -> unsigned {
    return kBigEndian ? p[at] << 8 | p[at + 1] : p[at + 1] << 8 | p[at];
  };
  if (end - p < 2) return 0;
  unsigned u = unit(0);
  if (u < 0xD800 || u > 0xDFFF) {
    out = WriteDecoded(u, table, out);
    return 2;
  }
  if (u >= 0xDC00) return Invalid(2, out);
  if (end - p < 4) return 0;
  unsigned next = unit(2);
  if (next < 0xDC00 || next > 0xDFFF) return Invalid(2, out);
  out = WriteDecoded(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00), table, out);
  return 4;
}

inline bool IsEucByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

// EUC-JP as the C library reads it. A JIS X 0208 character is written as
// its Shift-JIS code, and half-width kana after 0x8E as their code page
// 932 bytes, which are the second bytes themselves; a JIS X 0212 character
// through its code point.
inline int StepEucJp(const unsigned char* p, const unsigned char* end, const std::uint16_t* table,
                     unsigned char*& out) {
  unsigned b = p[0];
  if (b < 0x80) {
    *out++ = static_cast<unsigned char>(b);
    return 1;
  }
  if (b == 0x8E) {
    if (end - p < 2) return 0;
    if (p[1] < 0xA1 || p[1] > 0xDF) return Invalid(1, out);
    *out++ = p[1];
    return 2;
  }
  if (b == 0x8F) {
    if (end - p < 2) return 0;
    if (!IsEucByte(p[1])) return Invalid(1, out);
    if (end - p < 3) return 0;
    if (!IsEucByte(p[2])) return Invalid(2, out);
    char32_t cp = euc_jp_jis0212_table[JisIndex(p[1], p[2])];
    if (cp == 0) return Invalid(3, out);
    out = WriteDecoded(cp, table, out);
    return 3;
  }
  if (!IsEucByte(b)) return Invalid(1, out);
  if (end - p < 2) return 0;
  unsigned second = p[1];
  if (!IsEucByte(second)) return Invalid(1, out);
  int index = JisIndex(b, second);
  if ((euc_jp_jis0208_bits[index >> 3] >> (index & 7) & 1) == 0) return Invalid(2, out);
  // JIS row and cell, 0x21 to 0x7E each, to Shift-JIS.
  unsigned row = b - 0x80, cell = second - 0x80;
  out[0] = static_cast<unsigned char>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0));
  out[1] = static_cast<unsigned char>((row & 1) != 0 ? cell + (cell >= 0x60 ? 0x20 : 0x1F)
                                                     : cell + 0x7E);
  out += 2;
  return 2;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_STEPS_H_
