#include "text/pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

TEST(PatternTest, CompilesToFoldUnits) {
  struct Case {
    std::string search;    // Shift-JIS
    std::string expected;  // compiled bytes
  };
  // clang-format off
  const Case cases[] = {
      {"CString", "cstring"},
      {Sjis("ＣＳｔｒｉｎｇ"), "cstring"},
      {Sjis("バス"), "\xCA\xBD"},  // ﾊ ｽ
      {Sjis("ばす"), "\xCA\xBD"},
      {Sjis("ﾊﾞｽ"), "\xCA\xBD"},
      {Sjis("パ"), "\xCA"},
      {Sjis("ﾊﾟ"), "\xCA"},
      {Sjis("漢字"), Sjis("漢字")},  // no single-byte form: copied as written
      {Sjis("陰A"), "\x89\x41" "a"},  // 陰's second byte 0x41 is not lowered
      {Sjis("ソ表"), "\xBF\x95\x5C"},  // both end in 0x5C; ソ folds, 表 stays
      {"a b", "ab"},
      {Sjis("a　b"), "ab"},          // the ideographic space is dropped too
      {Sjis("゛"), "\xDE"},           // the full-width mark stays
      {Sjis("ﾞﾟ"), ""},               // half-width marks alone: nothing
      {"  \t", ""},
      {"\x01\x1B\x7F", ""},
      {"\x80\xA0\xFD\xFE\xFF" "A", "a"},  // bytes of no class are dropped
      {"", ""},
      {"a\x88", "a\x88"},                 // a lone lead byte ends the pattern
      {"\x88\x88\x88", "\x88\x88\x88"},   // a pair, then a lone lead byte
      {std::string("a\x88\0b", 4), "a\x88"},  // the text ends at a NUL
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Escape(CompilePattern(c.search)), Escape(c.expected)) << Escape(c.search);
  }
}

TEST(PatternTest, NeverLongerThanTheSearchText) {
  // Every two-byte sequence (and each with a third byte) compiles within its
  // own length.
  for (unsigned a = 1; a < 256; ++a) {
    for (unsigned b = 1; b < 256; ++b) {
      std::string text = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_LE(CompilePattern(text).size(), text.size()) << Escape(text);
      text += 'x';
      ASSERT_LE(CompilePattern(text).size(), text.size()) << Escape(text);
    }
  }
}

}  // namespace
}  // namespace kotosagu
