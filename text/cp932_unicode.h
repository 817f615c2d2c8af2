// Code page 932 and Unicode, each way, by the one table both hosts use
// (text/code_tables.h).
#ifndef KOTOSAGU_TEXT_CP932_UNICODE_H_
#define KOTOSAGU_TEXT_CP932_UNICODE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/fold.h"
#include "text/own_characters.h"

namespace kotosagu {

// No code page 932 character: 0xFF leads nothing.
inline constexpr CharCode kNoCp932 = 0xFFFF;
// No character at all.
inline constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// The code page 932 code of every code point of the first plane, or
// kNoCp932: a single byte, or lead * 256 + second. Made at the first call.
const std::uint16_t* Cp932FromUnicodeTable();

// The code page 932 code of `code_point`, or kNoCp932.
CharCode Cp932FromUnicode(char32_t code_point);

// The code point of the code page 932 `code` (a single byte, or lead * 256
// + second), or kNoCodePoint where it reads as none.
char32_t UnicodeFromCp932(CharCode code);

// The byte that stands in decoded text for what judges it binary: a C1
// control, or bytes the encoding does not read.
inline constexpr unsigned char kBinaryByte = 0x00;

// Writes `code_point` as decoded text at `out`, by `table`
// (Cp932FromUnicodeTable), and returns the end of what it wrote: its code
// page 932 code; the half-width sound mark for a combining one (U+3099,
// U+309A); kBinaryByte for a C1 control (U+0080 to U+009F); else its own
// form. At most kOwnCharacterSize bytes.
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

// `text` in code page 932, as the search reads it where files may be
// Unicode: each character that code page 932 cannot write in its own form
// (text/own_characters.h), the combining sound marks U+3099 and U+309A as
// the half-width sound marks, and no C1 control (U+0080 to U+009F), which
// the pattern would leave out as it does every control.
std::string Cp932WithOwnCharacters(std::u32string_view text);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_CP932_UNICODE_H_
