#include "text/skip/cp932_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"
#include "text/pattern.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/skip_method.h"
#include "text/stream_matcher.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

// The lines of each match and the line at the end, as "2 2 7 end:9", fed
// one byte at a time or in blocks whose sizes `next_size` picks. Each block
// is a heap copy of exactly its size, so that the address checker sees any
// read past its end.
template <typename NextSize>
std::string MatchLines(const std::string& search, const std::string& text, SkipMethod method,
                       NextSize next_size) {
  const std::string units = CompilePattern(search);
  const Cp932Skipper skipper(units, method);
  StreamMatcher matcher(units);
  LineNumber line_no = 1;
  std::string lines;
  for (size_t at = 0; at < text.size();) {
    size_t size = std::min(next_size(), text.size() - at);
    std::unique_ptr<unsigned char[]> block(new unsigned char[size]);
    std::memcpy(block.get(), text.data() + at, size);
    FeedCp932Block(matcher, skipper, block.get(), size, line_no, [&](LineNumber line) {
      lines += std::to_string(line) + " ";
      return true;
    });
    at += size;
  }
  return lines + "end:" + std::to_string(line_no);
}

// The same through the per-byte step alone.
std::string MatchLinesByFeedByte(const std::string& search, const std::string& text) {
  const std::string units = CompilePattern(search);
  StreamMatcher matcher(units);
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
TEST(Cp932FeedTest, BlocksAgreeWithFeedByte) {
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
                                SkipMethod::kAvx2, SkipMethod::kAvx512,   SkipMethod::kAvx512Vbmi};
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
TEST(Cp932FeedTest, BlocksAgreeWhereTheSkipFollowsSpellings) {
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
      // Units followed from the end of the first chunk to the last byte of
      // the text, the chunk after it counted for its lines with one byte
      // left in the block, which is read no further.
      {"ab", std::string(63, 'x') + "a" + std::string(64, ' ') + "c"},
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
      // 0x88 0x88 across the end of the first chunk, its lead-class second
      // byte the first of the next; the unit after it a control byte that
      // judges the text binary, or a lead byte whose second byte is a line
      // feed.
      {"ab", std::string(63, 'x') + "\x88\x88\x01" + x + "ab" + y},
      {"ab", std::string(63, 'x') + "\x88\x88\x88\n" + x + "ab" + y},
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
                                SkipMethod::kAvx2, SkipMethod::kAvx512,   SkipMethod::kAvx512Vbmi};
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

TEST(Cp932FeedTest, StopsWhenTheCallbackSaysSo) {
  const std::string a = CompilePattern("a");
  const Cp932Skipper skipper(a, SkipMethod::kBest);
  StreamMatcher matcher(a);
  LineNumber line_no = 1;
  std::string text = "a\na\na";
  int calls = 0;
  bool finished =
      FeedCp932Block(matcher, skipper, reinterpret_cast<const unsigned char*>(text.data()),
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
