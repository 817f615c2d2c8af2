// Decoded text: the code page 932 text the matcher reads of a file in
// another encoding, written a character at a time. A character code page
// 932 can write is its code there, and one it cannot write a form of its
// own (text/own_characters.h). The UTF-8 skip follows a match over it as
// the decoders write it.
#ifndef KOTOSAGU_TEXT_DECODED_TEXT_H_
#define KOTOSAGU_TEXT_DECODED_TEXT_H_

#include <cstdint>

#include "text/fold.h"
#include "text/own_characters.h"

namespace kotosagu {

// No code page 932 character: 0xFF leads nothing.
inline constexpr CharCode kNoCp932 = 0xFFFF;

// The byte that stands in decoded text for what judges it binary: a C1
// control, or bytes the encoding does not read.
inline constexpr unsigned char kBinaryByte = 0x00;

// Writes `code_point` as decoded text at `out`, by `table` (the code page
// 932 code of every code point of the first plane, or kNoCp932:
// Cp932FromUnicodeTable in text/decode/cp932_unicode.h), and returns the end of
// what it wrote: its code page 932 code; the half-width sound mark for a
// combining one (U+3099, U+309A); kBinaryByte for a C1 control (U+0080 to
// U+009F); else its own form. At most kOwnCharacterSize bytes.
inline unsigned char* WriteDecoded(char32_t code_point, const std::uint16_t* table,
                                   unsigned char* out) {
  if (code_point < 0x80) {
    *out = static_cast<unsigned char>(code_point);
    return out + 1;
  }
  if (code_point <= 0xFFFF) {
    CharCode code = table[code_point];
    if (code < 0x100) {
      *out = static_cast<unsigned char>(code);
      return out + 1;
    }
    if (code != kNoCp932) {
      out[0] = static_cast<unsigned char>(code >> 8);
      out[1] = static_cast<unsigned char>(code);
      return out + 2;
    }
    if (code_point <= 0x9F) {
      *out = kBinaryByte;
      return out + 1;
    }
    if (code_point == 0x3099 || code_point == 0x309A) {
      *out = static_cast<unsigned char>(code_point == 0x3099 ? 0xDE : 0xDF);
      return out + 1;
    }
  }
  return WriteOwnCharacter(code_point, out);
}

// A step reads one character of a file's text in an encoding that is
// decoded from `p` (before `end`), writes it as decoded text at `out`
// (WriteDecoded), by `table` as WriteDecoded takes it, and returns how many
// bytes it took: a negative count where they are not valid in the encoding
// (kBinaryByte written), 0 where `end` cuts the character (nothing
// written). An invalid sequence takes its longest valid beginning, at least
// one byte (or unit), so that the text after it is read as it stands.
// UTF-8's is in text/utf8_step.h, the others' with the decoders.

// What a step returns for `taken` bytes that are not valid, with
// kBinaryByte written for them.
inline int Invalid(int taken, unsigned char*& out) {
  *out++ = kBinaryByte;
  return -taken;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODED_TEXT_H_
