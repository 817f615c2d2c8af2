// Code page 932 and Unicode, each way, by the one table both hosts use
// (text/decode/code_tables.h).
#ifndef KOTOSAGU_TEXT_DECODE_CP932_UNICODE_H_
#define KOTOSAGU_TEXT_DECODE_CP932_UNICODE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/decoded_text.h"
#include "text/fold.h"

namespace kotosagu {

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

// `text` in code page 932, as the search reads it where files may be
// Unicode: each character that code page 932 cannot write in its own form
// (text/own_characters.h), the combining sound marks U+3099 and U+309A as
// the half-width sound marks, and no C1 control (U+0080 to U+009F), which
// the pattern would leave out as it does every control.
std::string Cp932WithOwnCharacters(std::u32string_view text);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_CP932_UNICODE_H_
