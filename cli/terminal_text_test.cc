#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/escape.h"

namespace kotosagu {
namespace {

TEST(TerminalTextTest, ShowsEveryControlCharacterOfAPathAsAQuestionMark) {
  const struct {
    std::string path;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"C:.\\plain.txt", true, "C:.\\plain.txt"},
      {"a\x1b]0;title\x07z", false, "a?]0;title?z"},
      {std::string("nul\0cr\rlf\ndel\x7f", 14), true, "nul?cr?lf?del?"},
      // A C1 control (CSI, U+009B) is two bytes in UTF-8, one "?"; in any
      // other locale those bytes are text (0xC2 0x9B: half-width kana, then
      // a Shift-JIS lead byte).
      {"x\xc2\x9b[31my", true, "x?[31my"},
      {"x\xc2\x9b[31my", false, "x\xc2\x9b[31my"},
      // The rest of UTF-8 and of Shift-JIS stays.
      {"\xc2\xa0\xe3\x83\x90\x83\x6f", true, "\xc2\xa0\xe3\x83\x90\x83\x6f"},
      {"end\xc2", true, "end\xc2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::Escape(PathForTerminal(c.path, c.utf8)), testing::Escape(c.shown))
        << testing::Escape(c.path);
  }
  EXPECT_EQ(PathForTerminal(std::wstring(L"a\x1b\x9b\x7f\x3042z")), L"a???\x3042z");
}

}  // namespace
}  // namespace kotosagu
