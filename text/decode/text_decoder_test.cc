#include "text/decode/text_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/escape.h"
#include "text/encoding.h"

namespace kotosagu {
namespace {

using testing::Escape;

// Bytes in, and the code page 932 text the decoder must make of them, the
// file ending after them. The code page 932 codes are those of the C
// library's CP932; the own forms (text/own_characters.h) are worked out by
// hand from the code point: 85, then 86 twice, each followed by seven bits
// of it with the high bit set.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

const std::string kOwnKanji = "\x85\x88\x86\x97\x86\xB7";      // 𠮷 U+20BB7
const std::string kOwnEAcute = "\x85\x80\x86\x81\x86\xE9";     // é U+00E9
const std::string kOwnEmoji = "\x85\x87\x86\xEC\x86\x80";      // 😀 U+1F600
const std::string kOwnKaoKanji = "\x85\x81\x86\x9C\x86\x82";   // 丂 U+4E02
const std::string kOwnBrokenBar = "\x85\x80\x86\x81\x86\xA6";  // ¦ U+00A6

std::string Decode(Encoding encoding, const std::vector<std::string>& blocks) {
  TextDecoder decoder;
  decoder.Start(encoding);
  std::string out;
  for (const std::string& block : blocks) {
    std::string room(TextDecoder::RoomFor(block.size()), '\0');
    std::size_t n = decoder.Decode(reinterpret_cast<const unsigned char*>(block.data()),
                                   block.size(), reinterpret_cast<unsigned char*>(&room[0]));
    EXPECT_LE(n, room.size());
    out.append(room, 0, n);
  }
  unsigned char last[1];
  std::size_t n = decoder.Finish(last);
  EXPECT_LE(n, 1u);
  out.append(reinterpret_cast<const char*>(last), n);
  EXPECT_FALSE(decoder.holding());
  return out;
}

// Checks each case whole, in two blocks at every cut, in three at every
// pair of cuts, and byte by byte: a character cut between blocks is held
// and read as if it had not been.
void ExpectCases(Encoding encoding, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Escape(Decode(encoding, {c.in})), Escape(c.out));
    std::vector<std::string> bytes;
    for (char b : c.in) bytes.push_back(std::string(1, b));
    EXPECT_EQ(Escape(Decode(encoding, bytes)), Escape(c.out)) << "byte by byte";
    for (std::size_t i = 0; i <= c.in.size(); ++i) {
      for (std::size_t j = i; j <= c.in.size(); ++j) {
        std::vector<std::string> blocks = {c.in.substr(0, i), c.in.substr(i, j - i),
                                           c.in.substr(j)};
        EXPECT_EQ(Escape(Decode(encoding, blocks)), Escape(c.out)) << "cut at " << i << ", " << j;
      }
    }
  }
}

TEST(TextDecoderTest, Utf8) {
  ExpectCases(
      Encoding::kUtf8,
      {
          {"ascii", "Ab 1\r\n\t~", "Ab 1\r\n\t~"},
          {"ascii runs", "0123456789abcdef\xE3\x83\x90ghijklmnop",
           "0123456789abcdef\x83\x6Fghijklmnop"},
          {"katakana", "\xE3\x83\x90", "\x83\x6F"},                                     // バ
          {"kanji", "\xE6\xBC\xA2\xE5\xAD\x97", "\x8A\xBF\x8E\x9A"},                    // 漢字
          {"half-width kana", "\xEF\xBD\xB1\xEF\xBE\x9E\xEF\xBE\x9F", "\xB1\xDE\xDF"},  // ｱﾞﾟ
          {"combining sound marks", "\xE3\x81\x8B\xE3\x82\x99\xE3\x81\xAF\xE3\x82\x9A",
           "\x82\xA9\xDE\x82\xCD\xDF"},  // か゛は゜, combining
          {"ideographic space", "\xE3\x80\x80", "\x81\x40"},
          {"both tildes", "\xE3\x80\x9C\xEF\xBD\x9E", "\x81\x60\x81\x60"},  // U+301C U+FF5E
          {"C1 control", "a\xC2\x85y", std::string("a\0y", 3)},
          {"NUL", std::string("\0", 1), std::string("\0", 1)},
          {"outside the first plane", "\xF0\xA0\xAE\xB7", kOwnKanji},
          {"latin", "caf\xC3\xA9", "caf" + kOwnEAcute},
          {"emoji", "\xF0\x9F\x98\x80!", kOwnEmoji + "!"},
          {"overlong two bytes", "\xC0\x80z", std::string("\0\0z", 3)},
          {"overlong three bytes", "\xE0\x80\xAFz", std::string("\0\0\0z", 4)},
          {"overlong four bytes", "\xF0\x8F\xBF\xBF", std::string(4, '\0')},
          {"surrogate", "\xED\xA0\x80z", std::string("\0\0\0z", 4)},
          {"above U+10FFFF", "\xF4\x90\x80\x80", std::string(4, '\0')},
          {"no such lead", "\xF5\xFFz", std::string("\0\0z", 3)},
          {"lone continuation", "\x80\xBFz", std::string("\0\0z", 3)},
          {"cut by ASCII", "\xE3\x83z", std::string("\0z", 2)},
          {"cut by a lead", "\xF0\x9F\x98\xE3\x83\x90", std::string("\0\x83\x6F", 3)},
          {"cut by the end", "a\xE3\x83", std::string("a\0", 2)},
          {"four bytes cut by the end", "a\xF0\x9F\x98", std::string("a\0", 2)},
      });
}

// UTF-16 low byte first; the same cases high byte first have each unit's
// bytes swapped.
const std::vector<Case>& Utf16Cases() {
  static const std::vector<Case> cases = {
      {"ascii", std::string("A\0\n\0", 4), "A\n"},
      {"katakana", std::string("\xD0\x30", 2), "\x83\x6F"},  // バ
      {"half-width kana", std::string("\x71\xFF\x9E\xFF", 4), "\xB1\xDE"},
      {"combining sound marks", std::string("\x99\x30\x9A\x30", 4), "\xDE\xDF"},
      {"ideographic space", std::string("\x00\x30", 2), "\x81\x40"},
      {"C1 control", std::string("\x85\x00z\0", 4), std::string("\0z", 2)},
      {"NUL", std::string("\0\0", 2), std::string("\0", 1)},
      {"surrogate pair", std::string("\x42\xD8\xB7\xDF", 4), kOwnKanji},
      {"emoji", std::string("\x3D\xD8\x00\xDE!\0", 6), kOwnEmoji + "!"},
      {"latin", std::string("\xE9\x00", 2), kOwnEAcute},
      // Cut after its third byte, a lone high surrogate leaves held bytes
      // of the blocks before it to be read again.
      {"lone high surrogate", std::string("\x3D\xD8z\0", 4), std::string("\0z", 2)},
      {"two high surrogates", std::string("\x3D\xD8\x3D\xD8\x00\xDE", 6),
       std::string(1, '\0') + kOwnEmoji},
      {"lone low surrogate", std::string("\x00\xDEz\0", 4), std::string("\0z", 2)},
      {"high surrogate cut by the end", std::string("a\0\x3D\xD8", 4), std::string("a\0", 2)},
      {"pair cut by the end", std::string("a\0\x3D\xD8\x00", 5), std::string("a\0", 2)},
      {"odd byte at the end", std::string("a\0y", 3), std::string("a\0", 2)},
  };
  return cases;
}

TEST(TextDecoderTest, Utf16) {
  ExpectCases(Encoding::kUtf16Le, Utf16Cases());
  std::vector<Case> big_endian = Utf16Cases();
  for (Case& c : big_endian) {
    for (std::size_t i = 0; i + 1 < c.in.size(); i += 2) std::swap(c.in[i], c.in[i + 1]);
  }
  ExpectCases(Encoding::kUtf16Be, big_endian);
}

TEST(TextDecoderTest, EucJp) {
  ExpectCases(Encoding::kEucJp,
              {
                  {"ascii", "Ab 1\r\n\t~", "Ab 1\r\n\t~"},
                  {"ascii runs", "0123456789abcdef\xA5\xD0ghijklmnop",
                   "0123456789abcdef\x83\x6Fghijklmnop"},
                  {"katakana", "\xA5\xD0", "\x83\x6F"},               // バ
                  {"kanji", "\xB4\xC1\xBB\xFA", "\x8A\xBF\x8E\x9A"},  // 漢字
                  {"last row", "\xF4\xA6", "\xEA\xA4"},               // 熙, JIS 0x7426
                  {"ideographic space", "\xA1\xA1", "\x81\x40"},
                  {"wave dash", "\xA1\xC1", "\x81\x60"},
                  {"half-width kana", "\x8E\xB1\x8E\xDF", "\xB1\xDF"},
                  {"not half-width kana", "\x8E\xE0z", std::string("\0\0z", 3)},
                  {"JIS X 0212 in code page 932", "\x8F\xD4\xE3", "\xFA\x5C"},  // 纊
                  {"JIS X 0212 tilde", "\x8F\xA2\xB7", "\x81\x60"},             // U+FF5E
                  {"JIS X 0212 kanji not in code page 932", "\x8F\xB0\xA1", kOwnKaoKanji},
                  {"JIS X 0212 symbol not in code page 932", "\x8F\xA2\xC3", kOwnBrokenBar},
                  {"JIS X 0212 latin", "\x8F\xAB\xB1", kOwnEAcute},
                  {"JIS X 0212 unassigned", "\x8F\xF3\xF3z", std::string("\0z", 2)},
                  {"JIS X 0212 bad second byte", "\x8Fzy", std::string("\0zy", 3)},
                  {"JIS X 0212 bad third byte", "\x8F\xB0z", std::string("\0z", 2)},
                  {"JIS X 0208 unassigned", "\xA9\xA1z", std::string("\0z", 2)},
                  {"bad second byte", "\xB4z", std::string("\0z", 2)},
                  {"C1 byte", "\x85\xFFz", std::string("\0\0z", 3)},
                  {"cut by the end", "a\xB4", std::string("a\0", 2)},
                  {"JIS X 0212 cut by the end", "a\x8F\xB0", std::string("a\0", 2)},
              });
}

// A file starts afresh: nothing held from the file before.
TEST(TextDecoderTest, StartDropsWhatIsHeld) {
  TextDecoder decoder;
  decoder.Start(Encoding::kUtf8);
  unsigned char out[TextDecoder::RoomFor(2)];
  const unsigned char cut[] = {0xE3, 0x83};
  EXPECT_EQ(decoder.Decode(cut, 2, out), 0u);
  EXPECT_TRUE(decoder.holding());
  decoder.Start(Encoding::kUtf8);
  EXPECT_FALSE(decoder.holding());
  const unsigned char next[] = {0x90, 'a'};
  ASSERT_EQ(decoder.Decode(next, 2, out), 2u);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 'a');
  EXPECT_EQ(decoder.Finish(out), 0u);
}

}  // namespace
}  // namespace kotosagu
