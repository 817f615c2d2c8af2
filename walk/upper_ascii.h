// Raising file names and patterns to upper case, byte by byte.
#ifndef KOTOSAGU_WALK_UPPER_ASCII_H_
#define KOTOSAGU_WALK_UPPER_ASCII_H_

#include <string>

namespace kotosagu {

// Raises every byte from 0x61 to 0x7A ("a" to "z") by 0x20, in place. The
// pass does not skip double-byte characters, so a second byte in that range
// is raised as well.
void UpperAscii(std::string* text);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_UPPER_ASCII_H_
