// Wide paths for the tests built for Windows, which make their trees with
// the wide calls: UTF-8 paths as UTF-16, with the prefix that lifts the
// usual path length limit.
#ifndef KOTOSAGU_TESTING_WIDE_PATH_H_
#define KOTOSAGU_TESTING_WIDE_PATH_H_

#include <string>
#include <string_view>

namespace kotosagu::testing {

// UTF-8 as UTF-16.
std::wstring Wide(std::string_view utf8);

// UTF-16 as UTF-8.
std::string Narrow(std::wstring_view wide);

// `path` (UTF-8, "\" or "/" between names) as a wide path with the "\\?\"
// prefix, which no path length short of the host's limit bounds.
std::wstring LongPath(const std::string& path);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_WIDE_PATH_H_
