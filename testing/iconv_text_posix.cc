/*
 * Converts a whole string with iconv into a buffer sized up front; an unknown encoding pair fails
 * the test, while text that does not convert only yields nothing.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "testing/iconv_text.h"

namespace kotosagu::testing {

std::optional<std::string> IconvText(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return std::nullopt;
  }
  std::string in(text);
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  // The second call, given no input, writes any bytes a stateful encoding needs to return to its
  // initial state.
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace kotosagu::testing
