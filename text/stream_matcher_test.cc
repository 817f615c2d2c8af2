#include "text/stream_matcher.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"
#include "text/pattern.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

// Feeds `text` to a fresh matcher for `search` one byte at a time and writes
// each match as "offset:line" (the offset of the byte that completed it),
// then the line number at the end as "end:line". The text is code page 932
// as it stands, or decoded from another encoding where `decoded`.
std::string Scan(const std::string& search, const std::string& text, bool decoded = false) {
  const std::string units = CompilePattern(search);
  StreamMatcher matcher(units);
  if (decoded) matcher.ReadDecodedText();
  LineNumber line_no = 1;
  std::string events;
  for (size_t i = 0; i < text.size(); ++i) {
    if (matcher.FeedByte(static_cast<unsigned char>(text[i]), line_no)) {
      events += std::to_string(i) + ":" + std::to_string(line_no) + " ";
    }
  }
  return events + "end:" + std::to_string(line_no);
}

TEST(StreamMatcherTest, MatchesLooselyAndCountsLines) {
  struct Case {
    std::string search, text, events;
  };
  const Case cases[] = {
      // A match across CR LF ends on line 2.
      {"cstring", "CS\r\ntring", "8:2 end:2"},
      {"cstring", "c s t r i n g", "12:1 end:1"},
      {"cstring", Sjis("ＣＳｔｒｉｎｇ"), "13:1 end:1"},
      {"CString", "CSTRING\n", "6:1 end:2"},
      {"cstring", "cs\ttr\fin\x0Bg", "9:1 end:1"},
      // The restart matcher: only the current unit is retried at the start.
      {"aab", "aaab", "end:1"},
      {"ab", "aab", "2:1 end:1"},
      {"abab", "ababab", "3:1 end:1"},
      {"aa", "aaaaa", "1:1 3:1 end:1"},
      {"ab", "a\nb\n\nab", "2:2 6:4 end:4"},
      // Half-width kana, katakana and hiragana, voiced or not, are one.
      {Sjis("ﾊﾞｽ"), Sjis("バス"), "3:1 end:1"},
      {Sjis("バス"), Sjis("ﾊﾞｽ"), "2:1 end:1"},
      {Sjis("ばす"), Sjis("はす ﾊｽ ぱす"), "3:1 6:1 11:1 end:1"},
      {Sjis("ﾊﾞｽ"), Sjis("ﾊﾞ\r\nｽ"), "4:2 end:2"},
      // The full-width mark is a unit on both sides; the half-width one on neither.
      {Sjis("は゛"), Sjis("ﾊ゛ ﾊﾞ"), "2:1 end:1"},
      {Sjis("ﾊﾞ"), Sjis("ﾊﾞ ば"), "0:1 4:1 end:1"},
      // Second bytes that look like ASCII never match as ASCII: ヂ is 0x83 0x61,
      // 表 is 0x95 0x5C, ソ is 0x83 0x5C.
      {"a", Sjis("ヂ"), "end:1"},
      {"\\", Sjis("表"), "end:1"},
      {"\\", Sjis("ソ￥\\"), "3:1 4:1 end:1"},
      {Sjis("ｿ"), Sjis("ソ"), "1:1 end:1"},
      {Sjis("表"), Sjis("ｿ表"), "2:1 end:1"},
      // A lead byte takes the next byte as its second, a line feed included.
      {"x", "\x88\nx\n", "2:1 end:2"},
      {"\x88\n", "\x88\nx", "1:1 end:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.search, c.text), c.events)
        << "search " << Escape(c.search) << " text " << Escape(c.text);
  }
}

TEST(StreamMatcherTest, JudgesBinaryText) {
  struct Case {
    std::string text, events;
  };
  // clang-format off
  const Case cases[] = {
      // 0x01 on line 2 judges the file binary; later matches say line 0.
      {"ab\n\x01 ab\nab", "1:1 6:0 9:0 end:0"},
      {"\x1A" "ab", "2:0 end:0"},     // the DOS end-of-file mark too
      {std::string("\0\n\nab", 5), "4:0 end:0"},  // once binary, line feeds no longer count
      {"\x7F" "ab", "2:0 end:0"},
      {"\x80\xA0\xFD\xFE\xFF" "ab", "6:0 end:0"},
      // White space and 0x05, 0x07, 0x08, 0x1B leave the line alone.
      {"\x05\x07\x08\x1B\t\x0B\x0C\r\nab", "10:2 end:2"},
      // A control byte as a second byte is only a second byte.
      {"\x88\x01" "ab", "3:1 end:1"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Scan("ab", c.text), c.events) << Escape(c.text);
}

TEST(StreamMatcherTest, EmptyPatternMatchesEveryUnit) {
  // a, ｱ, 漢 and ア are units; the space, the sound mark, the line feed and
  // 0x05 are not.
  EXPECT_EQ(Scan("", Sjis("a ｱﾞ\n漢\x05ア")), "0:1 2:1 6:2 9:2 end:2");
}

// In decoded text é (U+00E9) is a character of its own in three units,
// 0x85 0x80, 0x86 0x81, 0x86 0xE9; in code page 932 text the same bytes are
// three pairs that code page leaves unassigned, each a unit.
TEST(StreamMatcherTest, EmptyPatternMatchesACharacterOfItsOwnOnce) {
  const std::string e_acute = "\x85\x80\x86\x81\x86\xE9";
  // 𠮷 (U+20BB7): 0x85 0x88, 0x86 0x97, 0x86 0xB7.
  const std::string yoshi = "\x85\x88\x86\x97\x86\xB7";
  struct Case {
    bool decoded;
    std::string search, text, events;
  };
  const Case cases[] = {
      {true, "", "a" + e_acute + "\n" + yoshi + e_acute, "0:1 2:1 9:2 15:2 end:2"},
      {false, "", "a" + e_acute + "\n" + yoshi, "0:1 2:1 4:1 6:1 9:2 11:2 13:2 end:2"},
      // A search for such a character still matches where its form ends.
      {true, e_acute, "a" + e_acute + e_acute, "6:1 12:1 end:1"},
      {true, "a" + e_acute, "aa" + e_acute + "a", "7:1 end:1"},
      // A pair of the form's leads, given as code page 932, matches those
      // bytes in code page 932 text.
      {false, "\x86\xE9", e_acute + "x\x86\xE9", "5:1 8:1 end:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.search, c.text, c.decoded), c.events)
        << (c.decoded ? "decoded" : "code page 932") << ", search " << Escape(c.search) << " text "
        << Escape(c.text);
  }
}

TEST(StreamMatcherTest, LoneLeadByteAtPatternEndNeverCompletes) {
  // The pattern a, 0x88 lacks the second byte of its last unit; a NUL
  // after the lead byte in the text (taken as that second byte) must not
  // complete it, nor make the matcher read past the pattern.
  EXPECT_EQ(Scan("a\x88", std::string("a\x88\0a\x88\x88\x9F", 7)), "end:1");
  EXPECT_EQ(Scan("\x88", std::string("\x88\0\x88", 3)), "end:1");
}

TEST(StreamMatcherTest, ResetForgetsPartialMatchAndWaitingLead) {
  const std::string cstring = CompilePattern("cstring");
  StreamMatcher matcher(cstring);
  LineNumber line_no = 1;
  for (char c : std::string("cstr")) matcher.FeedByte(static_cast<unsigned char>(c), line_no);
  matcher.Reset();
  bool matched = false;
  for (char c : std::string("ing"))
    matched |= matcher.FeedByte(static_cast<unsigned char>(c), line_no);
  EXPECT_FALSE(matched);

  const std::string a = CompilePattern("a");
  StreamMatcher lead(a);
  lead.FeedByte(0x88, line_no);  // a file that ends in a lead byte
  lead.Reset();
  EXPECT_TRUE(lead.FeedByte('a', line_no));
}

TEST(StreamMatcherTest, LineNumbersDoNotWrap) {
  std::string text(70000, '\n');
  text += "ab";
  EXPECT_EQ(Scan("ab", text), "70001:70001 end:70001");
}

}  // namespace
}  // namespace kotosagu
