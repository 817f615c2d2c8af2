/*
 * Converts test text between UTF-8 and CP932 through one shared helper, which reports a failed
 * conversion as a test failure.
 */
#include <gtest/gtest.h>

#include <optional>

#include "testing/escape.h"
#include "testing/iconv_text.h"
#include "testing/sjis.h"

namespace kotosagu::testing {
namespace {

std::string Convert(std::string_view text, const char* to, const char* from) {
  std::optional<std::string> out = IconvText(text, to, from);
  if (!out) ADD_FAILURE() << "iconv failed on \"" << Escape(text) << "\" to " << to;
  // ADD_FAILURE lets the test run on, so a failed conversion still needs a value: the empty
  // string.
  return out.value_or("");
}

}  // namespace

std::string Sjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8"); }

std::string Utf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932"); }

}  // namespace kotosagu::testing
