#include "cli/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/escape.h"

namespace kotosagu {
namespace {

TEST(Utf8Test, DecodesOnlyWellFormedSequences) {
  const struct {
    std::string bytes;
    char32_t code;  // when taken
    size_t length;  // 0: refused
  } cases[] = {
      {"A", U'A', 1},
      {"\x7F", 0x7F, 1},
      {std::string(1, '\0'), 0, 1},
      {"", 0, 0},
      // The least and the most of each length.
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // Only the sequence at the start: "é", "あ" and "😀" before more text.
      {"\xC3\xA9 ok", 0xE9, 2},
      {"\xE3\x81\x82\xE3\x81\x84", 0x3042, 3},
      {"\xF0\x9F\x98\x80!", 0x1F600, 4},
      // Overlong forms: a code point in more bytes than it needs.
      {"\xC0\x80", 0, 0},
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      // Surrogates, and the code points on either side of them.
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xED\xA0\x80", 0, 0},
      {"\xED\xBF\xBF", 0, 0},
      {"\xEE\x80\x80", 0xE000, 3},
      // Past U+10FFFF, and lead bytes of five and six bytes or none.
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xF7\xBF\xBF\xBF", 0, 0},
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xFC\x84\x80\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      // A continuation byte with no lead, as Shift-JIS "バス" starts.
      {"\x80", 0, 0},
      {"\xBF ok", 0, 0},
      {"\x83\x6F\x83\x58", 0, 0},
      // Truncated at the end of the text.
      {"\xC3", 0, 0},
      {"\xE3\x81", 0, 0},
      {"\xF0\x9F\x98", 0, 0},
      // A continuation that is not one: ASCII, or a lead byte.
      {"\xE3\x41\x82", 0, 0},
      {"\xC3\xC3\xA9", 0, 0},
      {"\xF0\x9F\x98\x41", 0, 0},
  };
  for (const auto& c : cases) {
    char32_t code = 0xFFFFFFFF;
    size_t length = 99;
    bool taken = DecodeUtf8(c.bytes, &code, &length);
    EXPECT_EQ(taken, c.length != 0) << testing::Escape(c.bytes);
    if (taken && c.length != 0) {
      EXPECT_EQ(code, c.code) << testing::Escape(c.bytes);
      EXPECT_EQ(length, c.length) << testing::Escape(c.bytes);
    }
  }
  // A text that ends inside a sequence whose bytes go on past its end.
  const std::string a = "\xE3\x81\x82";  // "あ"
  char32_t code;
  size_t length;
  EXPECT_FALSE(DecodeUtf8(std::string_view(a).substr(0, 2), &code, &length));
}

TEST(Utf8Test, TakesATextOnlyWhenEverySequenceIsWellFormed) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"caf\xC3\xA9 \xE3\x83\x90\xE3\x82\xB9 \xF0\x9F\x98\x80", true},  // "café バス 😀"
      {"caf\xE9", false},                                               // Latin-1
      {"\xE3\x83\x90\xE3\x82", false},                                  // the last truncated
      {"\x83\x6F\x83\x58", false},                                      // "バス" in Shift-JIS
      {"ok\xED\xA0\x80", false},                                        // a surrogate at the end
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << testing::Escape(c.text);
}

}  // namespace
}  // namespace kotosagu
