// ASCII case in file names and patterns, byte by byte: raising to upper
// case, and comparing whatever the case.
#ifndef KOTOSAGU_WALK_ASCII_CASE_H_
#define KOTOSAGU_WALK_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace kotosagu {

// Raises every byte from 0x61 to 0x7A ("a" to "z") by 0x20, in place. The
// pass does not skip double-byte characters, so a second byte in that range
// is raised as well.
void UpperAscii(std::string* text);

// Lowers every byte from 0x41 to 0x5A ("A" to "Z") by 0x20, in place, the
// same byte-wise way.
void LowerAscii(std::string* text);

// Whether `a` and `b` hold the same bytes once every byte from 0x41 to 0x5A
// ("A" to "Z") in either is lowered by 0x20. Like UpperAscii, it does not
// skip double-byte characters: their second bytes are compared the same way.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_ASCII_CASE_H_
