#include "text/decode/encoding_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/encoding.h"

namespace kotosagu {
namespace {

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(EncodingRuleTest, ByteOrderMarks) {
  struct Case {
    const char* name;
    std::string start;
    Encoding marked;
    std::size_t mark_size;
  } cases[] = {
      {"UTF-8", "\xEF\xBB\xBFxyz", Encoding::kUtf8, 3},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", Encoding::kUtf8, 3},
      {"UTF-16LE", std::string("\xFF\xFEz\0", 4), Encoding::kUtf16Le, 2},
      {"UTF-16BE", std::string("\xFE\xFF\0z", 4), Encoding::kUtf16Be, 2},
      {"UTF-16LE mark alone", "\xFF\xFE", Encoding::kUtf16Le, 2},
      {"cut UTF-8 mark", "\xEF\xBB", Encoding::kAuto, 0},
      {"UTF-8 mark not at the start", "a\xEF\xBB\xBF", Encoding::kAuto, 0},
      {"one byte of a mark", "\xFF", Encoding::kAuto, 0},
      {"text", "abc", Encoding::kAuto, 0},
      {"empty", "", Encoding::kAuto, 0},
  };
  const Encoding read_as[] = {Encoding::kCp932, Encoding::kUtf8, Encoding::kUtf16Le,
                              Encoding::kUtf16Be, Encoding::kEucJp};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t mark_size = 99;
    EXPECT_EQ(MarkedEncoding(Bytes(c.start), c.start.size(), &mark_size), c.marked);
    EXPECT_EQ(mark_size, c.mark_size);
    // A file read in one encoding passes over that encoding's mark only.
    for (Encoding encoding : read_as) {
      EXPECT_EQ(MarkSize(encoding, Bytes(c.start), c.start.size()),
                encoding == c.marked ? c.mark_size : 0)
          << static_cast<int>(encoding);
    }
  }
}

TEST(EncodingRuleTest, JudgedByTheWindow) {
  struct Case {
    const char* name;
    std::string window;
    bool file_goes_on;
    Encoding judged;
  } cases[] = {
      {"UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc", false, Encoding::kUtf8},  // 日本語
      {"UTF-8 with a C1 control", "\xC2\x85", false, Encoding::kUtf8},
      {"UTF-8 cut, the file going on", "\xE6\x97\xA5\xE6\x9C", true, Encoding::kUtf8},
      // E6 97 is neither EUC-JP nor, at the end, code page 932.
      {"UTF-8 cut, the file ending", "\xE6\x97\xA5\xE6\x9C", false, Encoding::kCp932},
      // 日本語: FC CB is no code page 932 character.
      {"EUC-JP kanji", "\xC6\xFC\xCB\xDC\xB8\xEC", false, Encoding::kEucJp},
      {"EUC-JP with half-width kana and JIS X 0212", "\xC6\xFC\x8E\xB1\x8F\xB0\xA1", false,
       Encoding::kEucJp},
      {"EUC-JP cut, the file going on", "\xC6\xFC\xCB\xDC\xB8", true, Encoding::kEucJp},
      {"EUC-JP cut, the file ending", "\xC6\xFC\xCB\xDC\xB8", false, Encoding::kCp932},
      // かな: each byte also a half-width kana of code page 932.
      {"EUC-JP that is code page 932 too", "\xA4\xAB\xA4\xCA", false, Encoding::kCp932},
      // かむ: ends in E0, a lead byte of code page 932, cut there.
      {"code page 932 cut, the file going on", "\xA4\xAB\xA4\xE0", true, Encoding::kCp932},
      {"code page 932 cut, the file ending", "\xA4\xAB\xA4\xE0", false, Encoding::kEucJp},
      {"code page 932", "\x93\xFA\x96\x7B\x8C\xEA", false, Encoding::kCp932},  // 日本語
      {"half-width kana", "\xB1\xB2\xB3", false, Encoding::kCp932},
      {"none of them", "\xFF\xFF", false, Encoding::kCp932},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgeEncoding(Bytes(c.window), c.window.size(), c.file_goes_on), c.judged);
  }
}

// Only the window counts: UTF-8 up to its end, cutting a character there,
// and bytes that no encoding reads after it.
TEST(EncodingRuleTest, NothingPastTheWindowCounts) {
  std::string text;
  while (text.size() < kJudgedWindow) text += "\xE3\x81\x82";  // あ
  ASSERT_NE(text.size(), kJudgedWindow);
  text.resize(kJudgedWindow);
  text += "\xFF\xFF\xFF";
  EXPECT_EQ(JudgeEncoding(Bytes(text), kJudgedWindow, true), Encoding::kUtf8);
  EXPECT_NE(JudgeEncoding(Bytes(text), text.size(), false), Encoding::kUtf8);
}

// The part of a window already there settles code page 932 only where no
// more of the window could make it UTF-8 or EUC-JP; and what it settles is
// what the whole window gives.
TEST(EncodingRuleTest, APartOfTheWindowSettlesOnlyWhatTheWholeWould) {
  struct Case {
    const char* name;
    std::string part;
    bool settles;
  };
  const Case cases[] = {
      {"code page 932", "\x93\xFA\x96\x7B\x8C\xEA", true},  // 日本語
      {"UTF-8 so far", "\xE6\x97\xA5\xE6\x9C", false},      // 日本, cut
      {"EUC-JP so far", "\xC6\xFC\xCB\xDC", false},         // 日本
      {"both so far, cut", "\xE3\x81", false},
      {"half-width kana, an EUC-JP pair and a cut one", "\xB1\xB2\xB3", false},
      {"half-width kana, then no EUC-JP", "\xB1\xB2\xB3\x41", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Encoding> settled = JudgeEncodingSoFar(Bytes(c.part), c.part.size());
    EXPECT_EQ(settled.has_value(), c.settles);
    if (!settled) continue;
    // Whatever follows in the window.
    for (const std::string& rest :
         {std::string("abc"), std::string("\xE3\x81\x82"), std::string("\xA4\xA2\xA4\xA4")}) {
      std::string window = c.part + rest;
      EXPECT_EQ(JudgeEncoding(Bytes(window), window.size(), false), *settled);
    }
  }
}

struct ValidCase {
  const char* name;
  Encoding encoding;
  std::string text;
  bool valid;         // a cut character counting as invalid
  bool valid_if_cut;  // a cut character counting as valid
};

TEST(EncodingRuleTest, ValidIn) {
  const ValidCase cases[] = {
      {"empty", Encoding::kUtf8, "", true, true},
      {"UTF-8", Encoding::kUtf8, "a\xE3\x83\x90\xF0\x9F\x98\x80", true, true},
      {"UTF-8 C1 control", Encoding::kUtf8, "\xC2\x85", true, true},
      {"UTF-8 overlong", Encoding::kUtf8, "\xC0\x80", false, false},
      {"UTF-8 cut", Encoding::kUtf8, "a\xF0\x9F\x98", false, true},
      {"UTF-8 cut, then more", Encoding::kUtf8, "\xE3\x83z", false, false},
      {"EUC-JP", Encoding::kEucJp, "\xB4\xC1\x8E\xB1\x8F\xB0\xA1", true, true},
      {"EUC-JP unassigned", Encoding::kEucJp, "\xA9\xA1", false, false},
      {"EUC-JP C1 byte", Encoding::kEucJp, "\x85", false, false},
      {"EUC-JP cut", Encoding::kEucJp, "\x8F\xB0", false, true},
      {"code page 932", Encoding::kCp932, "\x8A\xBF\x8E\x9A\xB1\xFA\x5C", true, true},
      {"code page 932 own lead", Encoding::kCp932, "\x85\x80", false, false},
      {"code page 932 no such byte", Encoding::kCp932, "\xA0", false, false},
      {"code page 932 bad second byte", Encoding::kCp932, "\x8A\x20", false, false},
      {"code page 932 cut", Encoding::kCp932, "a\x8A", false, true},
  };
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* text = reinterpret_cast<const unsigned char*>(c.text.data());
    EXPECT_EQ(ValidIn(c.encoding, text, c.text.size(), false), c.valid);
    EXPECT_EQ(ValidIn(c.encoding, text, c.text.size(), true), c.valid_if_cut);
  }
}

}  // namespace
}  // namespace kotosagu
