// A file's text as Unicode, a character at a time, for showing it: each
// character read from the file's own encoding by the tables the search
// reads it by (text/decode/code_tables.h), so that a character code page
// 932 cannot write, in a UTF-8 or UTF-16 file, is itself; and UTF-8 written
// from it. What the encoding does not read is U+FFFD.
#ifndef KOTOSAGU_TEXT_DECODE_CODE_POINTS_H_
#define KOTOSAGU_TEXT_DECODE_CODE_POINTS_H_

#include <cstddef>
#include <string>

#include "text/encoding.h"

namespace kotosagu {

inline constexpr char32_t kReplacement = 0xFFFD;

// The character at `p`, before `end`, of text in `encoding` (kCp932,
// kUtf8, kUtf16Le, kUtf16Be or kEucJp): its code point in `code_point`,
// and how many bytes it takes; 0 where `end` cuts it (nothing set). Bytes
// that are not valid in the encoding take their longest valid beginning,
// at least one byte (or unit), as U+FFFD.
int ReadCodePoint(Encoding encoding, const unsigned char* p, const unsigned char* end,
                  char32_t* code_point);

// The bytes of `code_point` in UTF-8: 1 to 4.
constexpr int Utf8Size(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Appends `code_point` (at most 0x10FFFF, no surrogate) in UTF-8 to `out`.
[[gnu::always_inline]] inline void AppendUtf8(char32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code_point >> 6));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | code_point >> 12));
    out->push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code_point >> 18));
    out->push_back(static_cast<char>(0x80 | (code_point >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_CODE_POINTS_H_
