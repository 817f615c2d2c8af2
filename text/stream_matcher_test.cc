#include "text/stream_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"
#include "text/compiled_pattern.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

// Feeds `text` to a fresh matcher for `search` one byte at a time and writes
// each match as "offset:line" (the offset of the byte that completed it),
// then the line number at the end as "end:line". The text is code page 932
// as it stands, or decoded from another encoding where `decoded`.
std::string Scan(const std::string& search, const std::string& text, bool decoded = false) {
  CompiledPattern pattern(search);
  StreamMatcher matcher(pattern);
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
  CompiledPattern cstring("cstring");
  StreamMatcher matcher(cstring);
  LineNumber line_no = 1;
  for (char c : std::string("cstr")) matcher.FeedByte(static_cast<unsigned char>(c), line_no);
  matcher.Reset();
  bool matched = false;
  for (char c : std::string("ing"))
    matched |= matcher.FeedByte(static_cast<unsigned char>(c), line_no);
  EXPECT_FALSE(matched);

  CompiledPattern a("a");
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

// The lines of each match and the line at the end, as "2 2 7 end:9", fed
// one byte at a time or in blocks whose sizes `next_size` picks.
template <typename NextSize>
std::string MatchLines(const std::string& search, const std::string& text, SkipMethod method,
                       NextSize next_size) {
  CompiledPattern pattern(search, method);
  StreamMatcher matcher(pattern);
  LineNumber line_no = 1;
  std::string lines;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    size_t size = std::min(next_size(), text.size() - at);
    matcher.FeedBlock(data + at, size, line_no, [&](LineNumber line) {
      lines += std::to_string(line) + " ";
      return true;
    });
    at += size;
  }
  return lines + "end:" + std::to_string(line_no);
}

// The same through the per-byte step alone.
std::string MatchLinesByFeedByte(const std::string& search, const std::string& text) {
  CompiledPattern pattern(search);
  StreamMatcher matcher(pattern);
  LineNumber line_no = 1;
  std::string lines;
  for (char c : text) {
    if (matcher.FeedByte(static_cast<unsigned char>(c), line_no)) {
      lines += std::to_string(line_no) + " ";
    }
  }
  return lines + "end:" + std::to_string(line_no);
}

// The block form must report exactly what the byte loop does, with every
// skipping method and wherever the blocks are cut. The pieces of text are
// the traps of bulk skipping: runs of lead bytes of every parity, second
// bytes equal to the pattern's first byte, line feeds and control bytes
// right after a lead byte, and the pattern's first unit in all spellings.
TEST(StreamMatcherTest, FeedBlockAgreesWithFeedByte) {
  std::mt19937 random(12345);
  // clang-format off
  const std::string pieces[] = {
      "a", "b", "A", " ", "\n", "\r\n", "\t", "\x01", "\x1A", "\x0C", "\x7F", "\xA0", "\xFF",
      "\x88", "\x83", "\x82", "\x5C", "\x61", "\xDE", "\xCA", "\x88\n", "\x93\n", "\x88\x01",
      "\x83\x61", "\x95\x5C", std::string(15, '\x88'), std::string(16, '\x88'),
      std::string(17, '\xE0'), std::string(40, 'x'), std::string(33, '\n'),
      Sjis("ば"), Sjis("ハ"), Sjis("パ"), Sjis("表"), Sjis("ａ"), Sjis("Ａ"), Sjis("漢字"),
      Sjis("日本語のテキスト"), "i", "n", "in", Sjis("ｎ"), Sjis("　"), "\x81", Sjis("゛"),
      "\xDF", Sjis("ソ"), Sjis("そ"), Sjis("ﾌ"), Sjis("ぶ"), Sjis("示"), Sjis("！"), "\x83",
      "\x8E", "\x1B", "\x08", "\x80", std::string(70, ' '), "a \r\n", "\x88\x80",
  };
  // clang-format on
  // clang-format off
  const std::string searches[] = {"ab",        "a",           "",     Sjis("ばa"),
                                  Sjis("表\\"), "\x88",        "aab",  Sjis("ハ"),
                                  Sjis("漢字"), Sjis("ﾊﾞｽ"),   "\\",  "x\n",
                                  "include", Sjis("ｉ　ｎ"), "a" + Sjis("表"), Sjis("ハ゛"),
                                  Sjis("ソフト"), Sjis("表示"), Sjis("ｿ!")};
  // clang-format on
  const SkipMethod methods[] = {SkipMethod::kNone, SkipMethod::kPortable, SkipMethod::kSse2,
                                SkipMethod::kAvx2, SkipMethod::kAvx512};
  for (const std::string& search : searches) {
    for (int round = 0; round < 60; ++round) {
      std::string text;
      int count = std::uniform_int_distribution<int>(0, 300)(random);
      for (int i = 0; i < count; ++i) {
        text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
      }
      std::string expected = MatchLinesByFeedByte(search, text);
      for (SkipMethod method : methods) {
        std::string whole = MatchLines(search, text, method, [] { return ~size_t{0}; });
        std::string single = MatchLines(search, text, method, [] { return size_t{1}; });
        std::string cut = MatchLines(search, text, method, [&] {
          return std::uniform_int_distribution<size_t>(1, 80)(random);
        });
        ASSERT_EQ(whole, expected)
            << int(method) << " " << Escape(search) << " in " << Escape(text);
        ASSERT_EQ(single, expected)
            << int(method) << " " << Escape(search) << " in " << Escape(text);
        ASSERT_EQ(cut, expected) << int(method) << " " << Escape(search) << " in " << Escape(text);
      }
    }
  }
}

// The skip follows a spelling of the first unit through the units after it
// and goes on from where the per-byte step would start afresh; what it
// passes over so still counts its lines and judges the text binary. Each
// trap stands past the first chunk, with enough text after it that the
// skip, not the per-byte step at the end of the block, comes to it.
TEST(StreamMatcherTest, FeedBlockAgreesWhereTheSkipFollowsSpellings) {
  const std::string x(70, 'x'), y(140, 'y');
  // clang-format off
  const struct {
    std::string search, text;
  } cases[] = {
      // The restart matcher misses aab here; a control byte among the units
      // followed judges the text binary all the same.
      {"aab", x + "a\x01" "aab" + y},
      {"aab", x + "a\x01" "aab\naab" + y},
      {"ab", x + "a\x1B\x05" "b" + y},  // bytes that leave the line alone
      // Units followed past the end of a chunk, over spaces and line feeds.
      {"ab", x + "a" + std::string(70, ' ') + "b" + y},
      {"ab", x + "a" + std::string(70, ' ') + "c\nab" + y},
      {"ab", x + "a" + std::string(70, '\n') + "b\n" + y},
      {"ab", x + "a" + std::string(70, '\n') + "\x01" "b" + y},
      {"ab", Sjis("Ａ") + std::string(70, ' ') + Sjis("ｂ") + y},
      // Ａ as the last byte of a chunk and the first of the next.
      {"ab", std::string(127, 'x') + Sjis("Ａ") + "b" + y},
      {"ab", std::string(127, 'x') + Sjis("Ａ") + " " + Sjis("ｂ") + y},
      {"abc", x + "a b\r\nd" + std::string(100, ' ') + "abc" + y},
      // 亜 (0x88 0x9F) across the end of the first chunk, its lead-class
      // second byte the first of the next chunk, then a line feed.
      {"a" + Sjis("亜") + "b", std::string(62, 'x') + "a" + Sjis("亜") + "\n" +
                                   std::string(70, ' ') + "c\nab\na" + Sjis("亜") + "b" + y},
      // A line feed and a control byte as second bytes among the units.
      {"ab", x + "a\x88\nb\nab" + y},
      {"ab", x + "a\x88\x01" "b ab" + y},
      {"ab", x + std::string(63, '\x88') + "ab\x88\nab" + y},
      // The ideographic space is no unit, though its lead byte begins 、
      // (0x81 0x41), which spells the second unit here.
      {"ab", x + "a" + Sjis("　") + "b a" + Sjis("　") + y},
      {"a" + Sjis("、"), x + "a" + Sjis("　、") + " a" + Sjis("、") + y},
      // Where the second unit is the first again, the unit after it picks
      // where the step starts afresh, as in a run of x before q.
      {"xxqx", x + std::string(16, 'x') + "qx" + y},
      {"xxqx", x + std::string(17, 'x') + "qx " + std::string(16, 'x') + "qx" + y},
      {Sjis("ａａｑ"), x + Sjis("ａａａａｑ Ａａａｑ") + y},
      // Spellings that are second bytes start nothing.
      {"a", x + "\x83\x61\x83" "a\n" + std::string(17, '\xE0') + "a" + y},
      // Past a byte that judges the text binary, the walk goes on without
      // the binary checks: from a lead byte that ends the chunk, whose
      // second byte spells the first unit, and over more binary bytes.
      {"ab", std::string(60, 'x') + "\x01xx\x88" "ab" + x + "\x01\x88\nab" + y},
      {"ab", std::string(60, 'x') + "\x01xx\x88" "cab" + x + "\x01" + std::string(64, '\x88') + "ab" + y},
      {"ab", std::string(200, 'a') + std::string(100, ' ') + "b" + y},
  };
  // clang-format on
  const SkipMethod methods[] = {SkipMethod::kNone, SkipMethod::kPortable, SkipMethod::kSse2,
                                SkipMethod::kAvx2, SkipMethod::kAvx512};
  std::mt19937 random(99);
  for (const auto& c : cases) {
    std::string expected = MatchLinesByFeedByte(c.search, c.text);
    for (SkipMethod method : methods) {
      for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{66}, size_t{300}}) {
        std::string lines = MatchLines(c.search, c.text, method, [&] {
          return cut != 0 ? cut : std::uniform_int_distribution<size_t>(1, 140)(random);
        });
        EXPECT_EQ(lines, expected)
            << int(method) << " cut " << cut << " " << Escape(c.search) << " in " << Escape(c.text);
      }
    }
  }
}

TEST(StreamMatcherTest, FeedBlockStopsWhenTheCallbackSaysSo) {
  CompiledPattern a("a");
  StreamMatcher matcher(a);
  LineNumber line_no = 1;
  std::string text = "a\na\na";
  int calls = 0;
  bool finished = matcher.FeedBlock(reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(), line_no, [&](LineNumber line) {
                                      ++calls;
                                      return line < 2;
                                    });
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(line_no, 2);
}

}  // namespace
}  // namespace kotosagu
