// What a path, or other text the user gave, looks like on a terminal:
// nothing in a file name, an argument or a variable may drive the terminal
// it is shown on.
#ifndef KOTOSAGU_CLI_TERMINAL_TEXT_H_
#define KOTOSAGU_CLI_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace kotosagu {

// `path` with every control character shown as "?": the bytes 0x00 to 0x1F
// and 0x7F, and, when the terminal reads UTF-8 (`utf8`), the C1 controls
// U+0080 to U+009F (the pairs 0xC2 0x80 to 0xC2 0x9F), one "?" each. Every
// other byte stays as it is.
std::string PathForTerminal(std::string_view path, bool utf8);

// The same for text already in UTF-16, as a Windows console takes it.
std::wstring PathForTerminal(std::wstring_view path);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_TERMINAL_TEXT_H_
