// Bytes made readable in a failure message, the same on every host.
#ifndef KOTOSAGU_TESTING_ESCAPE_H_
#define KOTOSAGU_TESTING_ESCAPE_H_

#include <string>
#include <string_view>

namespace kotosagu::testing {

// Printable ASCII as itself, everything else (the backslash included) as
// \xNN.
std::string Escape(std::string_view bytes);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_ESCAPE_H_
