// The search string typed in a UTF-8 locale against the C library's iconv,
// which converted it before text/'s table did: the same text, or the same
// refusal, for every scalar value.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>

#include "cli/search_text.h"
#include "testing/escape.h"
#include "text/encoding.h"

namespace kotosagu {
namespace {

std::string Utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// What iconv's CP932 writes for the UTF-8 `text`, or nothing where it
// refuses it.
std::optional<std::string> IconvCp932(iconv_t cd, const std::string& text) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = text;
  char out[16];
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out;
  std::size_t out_left = sizeof out;
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0 ||
      iconv(cd, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

// Under the default setting, each scalar value typed alone between two
// letters gives what iconv gives: its bytes, nothing at all (the tag
// characters), or a refusal that names it.
TEST(SearchTextPosixTest, TypedTextConvertsAsIconvConvertsIt) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int mismatches = 0;
  int written_as_nothing = 0;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    SearchArgument argument;
    argument.bytes = "a" + Utf8(code) + "b";
    argument.utf8_locale = true;
    const std::optional<std::string> expected = IconvCp932(cd, argument.bytes);
    const SearchText search = ReadSearchText(argument, Encoding::kCp932);
    const bool same = expected ? !search.refused && search.text == *expected
                               : search.refused && search.refused->code == code;
    if (expected && expected->size() == 2) ++written_as_nothing;
    if (!same && ++mismatches <= 20) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code) << ": iconv "
                    << (expected ? "\"" + testing::Escape(*expected) + "\"" : "refuses") << ", "
                    << (search.refused ? "refused" : "\"" + testing::Escape(search.text) + "\"");
    }
  }
  iconv_close(cd);
  EXPECT_EQ(mismatches, 0);
  // The tag characters, U+E0000 to U+E007F.
  EXPECT_EQ(written_as_nothing, 128);
}

}  // namespace
}  // namespace kotosagu
