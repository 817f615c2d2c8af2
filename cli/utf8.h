// UTF-8 as a terminal in a UTF-8 locale types it: the decoding of one
// well-formed sequence, and whether a whole text is made of them.
#ifndef KOTOSAGU_CLI_UTF8_H_
#define KOTOSAGU_CLI_UTF8_H_

#include <cstddef>
#include <string_view>

namespace kotosagu {

// The code point of the UTF-8 sequence at the start of `text`, and its
// length in `length`; false when no well-formed sequence starts there
// (overlong forms, surrogates and code points past U+10FFFF are not).
bool DecodeUtf8(std::string_view text, char32_t* code, size_t* length);

// Whether all of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_UTF8_H_
