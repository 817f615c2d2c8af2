// The steps of UTF-16 and EUC-JP, each reading one character of a file's
// text as text/decoded_text.h describes a step; UTF-8's is in
// text/utf8_step.h.
#ifndef KOTOSAGU_TEXT_DECODE_DECODE_STEPS_H_
#define KOTOSAGU_TEXT_DECODE_DECODE_STEPS_H_

#include <cstdint>

#include "text/decode/code_tables.h"
#include "text/decoded_text.h"

namespace kotosagu {

// The most bytes one character takes in any of the encodings decoded.
inline constexpr int kLongestCharacter = 4;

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

#endif  // KOTOSAGU_TEXT_DECODE_DECODE_STEPS_H_
