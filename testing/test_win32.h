// Helpers for the tests built for Windows only, beside those of
// testing/test.h. There TempDir's paths are UTF-8 with backslashes.
#ifndef KOTOSAGU_TESTING_TEST_WIN32_H_
#define KOTOSAGU_TESTING_TEST_WIN32_H_

#include <string>
#include <string_view>

namespace kotosagu::testing {

// UTF-8 as UTF-16.
std::wstring Wide(std::string_view utf8);

// `path` (UTF-8, "\" or "/" between names) as a wide path with the "\\?\"
// prefix, which no path length short of the host's limit bounds.
std::wstring LongPath(const std::string& path);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_TEST_WIN32_H_
