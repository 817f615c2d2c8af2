// Text converted by the C library's iconv, for the tests that need bytes of
// an encoding from a converter this project did not write. POSIX only
// (iconv_text_posix.cc).
#ifndef KOTOSAGU_TESTING_ICONV_TEXT_H_
#define KOTOSAGU_TESTING_ICONV_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace kotosagu::testing {

// `text` converted from the encoding `from` to `to`, or nothing where iconv
// cannot convert all of it. Fails the current test where iconv does not
// know the two encodings.
std::optional<std::string> IconvText(std::string_view text, const char* to, const char* from);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_ICONV_TEXT_H_
