#include "text/fold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"

namespace kotosagu {
namespace {

using testing::Sjis;

// The character code at the start of the NUL-terminated `text`; a lead byte
// is combined with the byte after it, whatever that byte is (the terminator
// too, giving a second byte of 0).
CharCode NextCharCode(const char* text) {
  auto lead = static_cast<unsigned char>(text[0]);
  if (!IsLeadByte(lead)) return lead;
  return static_cast<CharCode>(lead << 8 | static_cast<unsigned char>(text[1]));
}

// 2 when `text` starts with a lead byte, else 1.
int CharLength(const char* text) { return IsLeadByte(static_cast<unsigned char>(*text)) ? 2 : 1; }

// The mapping of ToSingleByte found by scanning ascii_fold_table and then
// kana_fold_table from their first rows, the plainest reading of the tables.
CharCode ToSingleByteByScan(CharCode code) {
  for (int i = 0; i < 95; ++i) {
    if (ascii_fold_table[i] == code) return static_cast<CharCode>(0x20 + i);
  }
  for (const KanaFoldRow* row = kana_fold_table; row->half != 0; ++row) {
    if ((code >> 8) == (row->first >> 8) && code >= row->first && code - row->first < row->count) {
      return row->half;
    }
  }
  return code;
}

// The character code of the one character `utf8` converts to.
CharCode Code(const char* utf8) {
  std::string sjis = Sjis(utf8);
  EXPECT_FALSE(sjis.empty()) << utf8;
  return NextCharCode(sjis.c_str());
}

TEST(FoldTest, ToSingleByteFoldsWidthsKanaAndSoundMarks) {
  struct Case {
    const char* from;  // one character, UTF-8
    const char* to;    // its single-byte equivalent, UTF-8
  };
  // clang-format off
  const Case cases[] = {
      {"Ａ", "A"}, {"ａ", "a"}, {"０", "0"}, {"９", "9"}, {"＠", "@"}, {"￥", "\\"},
      {"”", "\""}, {"’", "'"}, {"‘", "`"}, {"￣", "~"}, {"　", " "},
      {"ア", "ｱ"}, {"ァ", "ｧ"}, {"カ", "ｶ"}, {"ガ", "ｶ"}, {"ヂ", "ﾁ"}, {"ッ", "ｯ"},
      {"ヅ", "ﾂ"}, {"ド", "ﾄ"}, {"ハ", "ﾊ"}, {"バ", "ﾊ"}, {"パ", "ﾊ"}, {"ポ", "ﾎ"},
      {"マ", "ﾏ"}, {"ム", "ﾑ"}, {"モ", "ﾓ"}, {"ョ", "ｮ"}, {"ロ", "ﾛ"}, {"ヮ", "ﾜ"},
      {"ワ", "ﾜ"}, {"ヰ", "ｲ"}, {"ヱ", "ｴ"}, {"ヲ", "ｦ"}, {"ン", "ﾝ"}, {"ヴ", "ｳ"},
      {"ヵ", "ｶ"}, {"ヶ", "ｹ"},
      {"ぁ", "ｧ"}, {"あ", "ｱ"}, {"が", "ｶ"}, {"ぢ", "ﾁ"}, {"っ", "ｯ"}, {"ど", "ﾄ"},
      {"な", "ﾅ"}, {"ば", "ﾊ"}, {"ぱ", "ﾊ"}, {"ぽ", "ﾎ"}, {"も", "ﾓ"}, {"よ", "ﾖ"},
      {"ろ", "ﾛ"}, {"ゎ", "ﾜ"}, {"わ", "ﾜ"}, {"ゐ", "ｲ"}, {"ゑ", "ｴ"}, {"を", "ｦ"},
      {"ん", "ﾝ"},
      {"。", "｡"}, {"「", "｢"}, {"」", "｣"}, {"、", "､"}, {"・", "･"}, {"ー", "ｰ"},
      {"゛", "ﾞ"}, {"゜", "ﾟ"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string to = Sjis(c.to);
    ASSERT_EQ(to.size(), 1u) << c.to;
    EXPECT_EQ(ToSingleByte(Code(c.from)), static_cast<unsigned char>(to[0])) << c.from;
  }
}

TEST(FoldTest, ToSingleByteLeavesOtherCodesAlone) {
  // clang-format off
  const CharCode unchanged[] = {
      Code("亜"), Code("漢"), Code("α"), Code("Я"), Code("─"), Code("※"), Code("ゝ"),
      0x837F,  // a hole between ミ and ム
      0x8397,  // just past ヶ
      0x8140 - 1, 0x00, 0x41, 0x7E, 0xA1, 0xDE, 0xFF,
  };
  // clang-format on
  for (CharCode code : unchanged) EXPECT_EQ(ToSingleByte(code), code) << std::hex << code;
}

TEST(FoldTest, CompiledTableEqualsTheScansForEveryCode) {
  for (unsigned code = 0; code < 65536; ++code) {
    auto c = static_cast<CharCode>(code);
    ASSERT_EQ(ToSingleByte(c), ToSingleByteByScan(c)) << std::hex << code;
  }
}

TEST(FoldTest, ToLowerCodeLowersOnlyAsciiCapitals) {
  // clang-format off
  const struct {
    CharCode in, out;
  } cases[] = {{0x41, 0x61}, {0x5A, 0x7A}, {0x40, 0x40}, {0x5B, 0x5B}, {0x61, 0x61},
               {0xB6, 0xB6}, {0x8260, 0x8260}};
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ToLowerCode(c.in), c.out) << std::hex << c.in;
}

TEST(FoldTest, LowerStringPassesOverDoubleByteCharacters) {
  // clang-format off
  const struct {
    std::string in, out;
  } cases[] = {
      {"AB\x82\x60", "ab\x82\x60"},         // Ａ keeps its second byte 0x60
      {"\x83\x41Z", "\x83\x41z"},           // ア: second byte 0x41 is not a capital here
      {"Q\x89\x41R", "q\x89\x41r"},         // 陰: likewise 0x41
      {"X\x88", "x\x88"},                   // a lone lead byte at the end
      {"\x80" "A\xA0" "B\xFD", "\x80" "a\xA0" "b\xFD"},  // bytes of no class
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string text = c.in;
    LowerString(text.data());
    EXPECT_EQ(text, c.out) << testing::Escape(c.in);
  }
}

TEST(FoldTest, NextCharCodeAndCharLength) {
  EXPECT_EQ(NextCharCode("A"), 0x41);
  EXPECT_EQ(CharLength("A"), 1);
  EXPECT_EQ(NextCharCode("\x8A\xBF"), 0x8ABF);
  EXPECT_EQ(CharLength("\x8A\xBF"), 2);
  // A lead byte at the very end pairs with the terminator.
  EXPECT_EQ(NextCharCode("\x8A"), 0x8A00);
  EXPECT_EQ(CharLength("\x8A"), 2);
  // 0x80, 0xA0 and 0xFD to 0xFF are not lead bytes.
  for (const char* b : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF", "\xB6"}) {
    EXPECT_EQ(CharLength(b), 1) << testing::Escape(b);
    EXPECT_EQ(NextCharCode(b), static_cast<unsigned char>(b[0]));
  }
}

}  // namespace
}  // namespace kotosagu
