// Shift-JIS (code page 932) text for the tests, written as readable UTF-8.
// One implementation per host: the C library's iconv (sjis_posix.cc), the
// host's own converter (sjis_win32.cc).
#ifndef KOTOSAGU_TESTING_SJIS_H_
#define KOTOSAGU_TESTING_SJIS_H_

#include <string>
#include <string_view>

namespace kotosagu::testing {

// Converts UTF-8 text to code page 932, so that the bytes under test come
// from an encoder this project did not write. Fails the current test when
// the text has no code page 932 form.
std::string Sjis(std::string_view utf8);

// The reverse of Sjis, for printing what a test saw.
std::string Utf8(std::string_view sjis);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_SJIS_H_
