/*
 * Converts test strings between UTF-8 and code page 932 with iconv, failing the current test when
 * a conversion cannot be done.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "testing/escape.h"
#include "testing/sjis.h"

namespace kotosagu::testing {
namespace {

std::string Convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return std::string();
  }
  std::string in(text);
  // A half-width katakana grows most, from one byte to three in UTF-8, so this never runs short: 5
  // bytes get 36.
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "iconv failed on \"" << Escape(text) << "\": " << std::strerror(errno);
  }
  iconv_close(cd);
  // Drops the unfilled tail; after an error, what was converted before it is still returned.
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string Sjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8"); }

std::string Utf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932"); }

}  // namespace kotosagu::testing
