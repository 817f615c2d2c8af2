#include "text/feed/utf8_feed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "text/decode/cp932_unicode.h"
#include "text/decode/text_decoder.h"
#include "text/feed/compiled_pattern.h"
#include "text/skip/cp932_feed.h"
#include "text/stream_matcher.h"

namespace kotosagu {
namespace {

using testing::Escape;

// The matches of `pattern` in the UTF-8 `text`, as "line " each, then the
// line at the end: by the whole text decoded and fed to a matcher that
// skips nothing.
std::string ByDecoding(const CompiledPattern& pattern, const std::string& text) {
  StreamMatcher matcher(pattern.bytes());
  matcher.ReadDecodedText();
  TextDecoder decoder;
  decoder.Start(Encoding::kUtf8);
  std::vector<unsigned char> decoded(TextDecoder::RoomFor(text.size()) + 1);
  std::size_t n = decoder.Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 decoded.data());
  n += decoder.Finish(decoded.data() + n);
  LineNumber line_no = 1;
  std::string events;
  FeedCp932Block(matcher, pattern.cp932_skipper(), decoded.data(), n, line_no,
                 [&](LineNumber line) {
                   events += std::to_string(line) + " ";
                   return line != 0;
                 });
  return events + "end:" + std::to_string(line_no);
}
std::string ByDecoding(const std::string& search, const std::string& text) {
  return ByDecoding(CompiledPattern(search, Encoding::kUtf8, SearchSource::kRaw, SkipMethod::kNone),
                    text);
}

// The same by Utf8Feed with the skip's walk on the vectors `pattern` was
// compiled for, the text cut into blocks at `cuts`.
std::string ByFeed(const CompiledPattern& pattern, const std::string& text,
                   const std::vector<std::size_t>& cuts) {
  StreamMatcher matcher(pattern.bytes());
  matcher.ReadDecodedText();
  Utf8Feed feed(pattern.utf8_skipper());
  feed.Start();
  LineNumber line_no = 1;
  std::string events;
  auto report = [&](LineNumber line) {
    events += std::to_string(line) + " ";
    return line != 0;
  };
  std::size_t from = 0;
  bool going = true;
  for (std::size_t cut : cuts) {
    // Each block in a copy of its own, so that nothing is read past it.
    std::vector<unsigned char> block(text.begin() + from, text.begin() + cut);
    going = feed.Feed(matcher, block.data(), block.size(), line_no, report);
    from = cut;
    if (!going) break;
  }
  if (going) feed.Finish(matcher, line_no, report);
  return events + "end:" + std::to_string(line_no);
}
std::string ByFeed(SkipMethod method, const std::string& search, const std::string& text,
                   const std::vector<std::size_t>& cuts) {
  return ByFeed(CompiledPattern(search, Encoding::kUtf8, SearchSource::kRaw, method), text, cuts);
}

// Texts made of pieces that each matter to the skip: the spellings of the
// first unit, characters near them, line feeds, controls, C1 controls, bytes
// that are not valid UTF-8, characters of every length.
class Utf8FeedTest : public ::testing::TestWithParam<SkipMethod> {};

TEST_P(Utf8FeedTest, FindsWhatTheDecodedTextGivesWhereverTheBlocksEnd) {
  const std::vector<std::string> pieces = {
      "i",
      "I",
      "n",
      "clude",
      " ",
      "\n",
      "\r\n",
      "\t",
      "\x05",
      "\x01",
      "\x7F",
      "\xEF\xBD\x89",              // ｉ
      "\xEF\xBC\xA9",              // Ｉ
      "\xEF\xBD\x8E",              // ｎ
      "\xE3\x83\x90",              // バ
      "\xE3\x81\xAF",              // は
      "\xE3\x82\x99",              // the combining voiced mark
      "\xEF\xBE\x8A",              // ﾊ
      "\xE3\x82\xB9",              // ス
      "\xE3\x80\x80",              // the ideographic space
      "\xEF\xBE\x9E",              // ﾞ
      "\xE3\x82\x9B",              // ゛
      "\xE3\x81\xB1",              // ぱ
      "\xE3\x82\xBD",              // ソ
      "\xE3\x81\x9D",              // そ
      "\xEF\xBE\x8C",              // ﾌ
      "\xE3\x81\xB6",              // ぶ
      "\xE6\xBC\xA2\xE5\xAD\x97",  // 漢字
      "\xC3\xA9",                  // é
      "\xC2\x85",                  // a C1 control
      "\xF0\xA0\xAE\xB7",          // 𠮷
      "\xF0\x9F\x98\x80",          // an emoji
      "\x80",
      "\xC0\xAF",
      "\xE0\x80\xAF",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xFF",
      "\xE3\x83",
      "\xF0\xA0",
      "\xF0\xA0\xAE",  // cut characters
      "\n\ni",
      "\n\xC2\x85",  // line feeds just before what stops the skip
      "abcdefghijklmnopqrstuvwxyz0123456789",
      "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A",  // あいうえお
  };
  // "iin" as "iiin" leaves it: after "ii", the third "i" only starts afresh.
  const std::vector<std::string> searches = {"include",
                                             "iin",
                                             "i",
                                             "\x83\x6F\x83\x58" /* バス */,
                                             "\xCA\xBD" /* ﾊｽ */,
                                             "\x83\x5C\x83\x74" /* ソフ */,
                                             "\x8A\xBF\x8E\x9A",
                                             Cp932WithOwnCharacters(U"\U00020BB7"),
                                             Cp932WithOwnCharacters(U"\u00E9x"),
                                             "\n",
                                             ""};
  std::mt19937 random(2212);
  for (int round = 0; round < 600; ++round) {
    std::string text;
    // Mostly clean text, so that the skip has stretches to pass over.
    bool clean = round % 3 != 0;
    int count = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < count; ++i) {
      std::size_t k = random() % pieces.size();
      if (clean && (random() % 8 != 0)) k = pieces.size() - 1 - random() % 2;
      text += pieces[k];
    }
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < text.size();) {
      at = std::min(text.size(), at + 1 + random() % (round % 2 == 0 ? 7 : 300));
      cuts.push_back(at);
    }
    if (cuts.empty()) cuts.push_back(0);
    const std::string& search = searches[random() % searches.size()];
    ASSERT_EQ(ByFeed(GetParam(), search, text, cuts), ByDecoding(search, text))
        << "search \"" << Escape(search) << "\" in \"" << Escape(text) << "\"";
  }
}

// Each place a stop may fall against the vectors' chunks and the end of the
// text: the character that stops the skip, and the line feeds just before
// it, at every offset.
TEST_P(Utf8FeedTest, CountsEachLineFeedOnceWhereverTheSkipStops) {
  const std::string stops[] = {"i", "\xC2\x85", "\xF0\xA0\xAE!", "\x80", "\xEF\xBD\x89"};
  for (const std::string& stop : stops) {
    for (const char* before : {"a", "\xE3\x81\x82"}) {
      for (int length = 0; length < 80; ++length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += before;
        // The text after it as long as the chunks, or shorter.
        text += "\n\n" + stop + "\n" + std::string(length % 67, 'x') + "i";
        for (const char* search : {"i", "x"}) {
          ASSERT_EQ(ByFeed(GetParam(), search, text, {text.size()}), ByDecoding(search, text))
              << "search \"" << search << "\" in \"" << Escape(text) << "\"";
        }
      }
    }
  }
}

// A spelling of the first unit in the middle of the walk's chunks, then
// each kind of character that may stand between it and the second unit:
// whether the walk rules the match out there or follows it.
TEST_P(Utf8FeedTest, FollowsAFirstUnitOverWhatMayStandBeforeTheSecond) {
  const struct {
    std::string search;
    std::vector<std::string> firsts;
    std::string second;
  } cases[] = {
      {"\x83\x5C\x83\x74" /* ソフ */,
       {"\xE3\x82\xBD", "\xE3\x81\x9D", "\xEF\xBD\xBF", "\xE3\x82\xBE"},  // ソ そ ｿ ゾ
       "\xE3\x83\x95"},                                                   // フ
      {"\x83\x6F\x83\x58" /* バス */,
       {"\xE3\x83\x90", "\xE3\x81\xAF", "\xEF\xBE\x8A", "\xE3\x81\xB1"},  // バ は ﾊ ぱ
       "\xEF\xBD\xBD"},                                                   // ｽ
      {"d\x82\x89" /* dｉ */, {"d", "\xEF\xBD\x84"}, "\xEF\xBD\x89"},     // d ｄ, ｉ
      // A second unit that code page 932 cannot write.
      {Cp932WithOwnCharacters(U"\u30BD\uD55C") /* ソ한 */, {"\xE3\x82\xBD"}, "\xED\x95\x9C"},
  };
  const std::string betweens[] = {
      "",
      "\xE3\x80\x80",              // the ideographic space
      "\xEF\xBE\x9E",              // ﾞ
      "\xEF\xBE\x9F",              // ﾟ
      "\xE3\x82\x99",              // the combining voiced mark
      "\xE3\x82\x9A",              // and semi-voiced
      "\xE3\x82\x9B",              // ゛
      " \r\n\t",                   // white space
      "\xE3\x81\xAE",              // の, which ends the match
      "\xE3\x41",                  // not valid
      "\xED\xA0\x80",              // a surrogate
      "\xE0\x80\xAF",              // an overlong form
      "\xEF\xBF\xBF",              // U+FFFF
      "\xE3\x83\x95\xE3\x83\x95",  // the second unit twice
  };
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "\xE3\x81\x82";  // あ
  for (const auto& c : cases) {
    for (const std::string& first : c.firsts) {
      for (const std::string& between : betweens) {
        // Judged binary from the start too, where what is not valid takes
        // no part.
        for (const char* start : {"", "\x01"}) {
          const std::string text =
              start + filler + "\n" + first + between + c.second + "\n" + filler;
          ASSERT_EQ(ByFeed(GetParam(), c.search, text, {text.size()}), ByDecoding(c.search, text))
              << "search \"" << Escape(c.search) << "\" in \"" << Escape(text) << "\"";
        }
      }
    }
  }
}

// A first unit in one byte, then what may follow it, at every offset
// against the walk's chunks: the bytes after the second unit and the byte
// after a space or a control rule the match out or leave it, and where the
// second unit is the first again, the matcher, gone on from the first,
// never starts at the second.
TEST_P(Utf8FeedTest, RulesASingleOutByTheBytesAfterIt) {
  const struct {
    std::string search;
    std::vector<std::string> texts;
  } cases[] = {
      {"include",
       {"include",
        "InClUdE",
        "inc",
        "inx",
        "in c",
        "in\nclude",
        "in \nclude",
        "i nclude",
        "i\nnclude",
        "i\tnclude",
        "in\r\nclude",
        "in\x01clude",
        "i\x01nclude",
        "in\x7F"
        "clude",
        "i\x7Fnclude",
        "in\x05"
        "clude",
        "i\x0Bnclude",
        "in\xEF\xBD\x83lude" /* ｃ */,
        "i\xEF\xBD\x8E"
        "clude" /* ｎ */,
        "in\xE3\x80\x80"
        "clude",
        "in  clude",
        "i  nclude",
        "in\x80"
        "clude",
        "ii nclude",
        "inin clude",
        "i \xE3\x81\xAF" /* は */,
        "i\n\xE3\x81\xAF",
        "i\x01\xE3\x81\xAF",
        "i \xEF\xBD\x8E"
        "clude" /* ｎ */,
        "i\n\xEF\xBD\x8E"
        "clude",
        "i\x01\xEF\xBD\x8E"
        "clude",
        "i \xE3\x80\x80"
        "nclude" /* the ideographic space */}},
      {"iic", {"iiic", "iic", "i iic", "ii ic", "iiiic", "iIc", "ii\nic"}},
      {"in", {"in", "i n", "iN", "ix", "i\x01n"}},
      {"in\x82\xCD" /* inは */, {"in\xE3\x81\xAF", "i n\xE3\x81\xAF", "i\xE3\x81\xAF"}},
      {"i1x", {"i1x", "i1 x", "i1y", "i 1x", "I1X"}},
      // A rarer letter, and a digit, whose walks branch on the spelling.
      {"kin", {"kin", "k in", "ki n", "kix", "KIN", "k\x01in", "kkin", "ki\nn"}},
      {"1ab", {"1ab", "1 ab", "1a b", "1ax", "1AB", "11ab"}},
  };
  for (const auto& c : cases) {
    const CompiledPattern walked(c.search, Encoding::kUtf8, SearchSource::kRaw, GetParam());
    const CompiledPattern decoded(c.search, Encoding::kUtf8, SearchSource::kRaw, SkipMethod::kNone);
    for (const std::string& middle : c.texts) {
      for (const char* filler : {"a", "\xE3\x81\x82" /* あ */}) {
        for (int before = 0; before < 70; ++before) {
          std::string text;
          for (int i = 0; i < before; ++i) text += filler;
          text += middle + std::string(80, 'a');
          ASSERT_EQ(ByFeed(walked, text, {text.size()}), ByDecoding(decoded, text))
              << "search \"" << Escape(c.search) << "\" in \"" << Escape(text) << "\"";
        }
      }
    }
  }
}

// Each walk where the processor has it; the narrower ones stand in for it
// elsewhere, which the tests then take twice.
INSTANTIATE_TEST_SUITE_P(Walks, Utf8FeedTest,
                         ::testing::Values(SkipMethod::kAvx512, SkipMethod::kAvx2,
                                           SkipMethod::kNone));

}  // namespace
}  // namespace kotosagu
