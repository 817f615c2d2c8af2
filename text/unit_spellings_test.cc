#include "text/unit_spellings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"
#include "text/fold.h"
#include "text/pattern.h"
#include "text/stream_matcher.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

// The single bytes and the double-byte codes of a first unit's spellings,
// each in order.
struct SpellingSet {
  std::set<unsigned> singles, pairs;
};

SpellingSet FromLists(const FirstUnitSpellings& s) {
  SpellingSet set;
  for (int i = 0; i < s.single_count; ++i) set.singles.insert(s.singles[i]);
  for (int g = 0; g < s.lead_count; ++g) {
    for (int i = 0; i < s.second_count[g]; ++i) set.pairs.insert(s.leads[g] << 8 | s.seconds[g][i]);
  }
  return set;
}

// The characters of the Shift-JIS `text`, single bytes and double-byte codes.
SpellingSet FromText(const std::string& text) {
  SpellingSet set;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b)) {
      set.pairs.insert(b << 8 | static_cast<unsigned char>(text[++i]));
    } else {
      set.singles.insert(b);
    }
  }
  return set;
}

// Bytes that form no unit whatever follows them, by the matcher's classes.
bool FormsNoUnitByClass(unsigned char b) {
  matcher_detail::ByteClass c = matcher_detail::byte_classes[b];
  return c != matcher_detail::kUnit && c != matcher_detail::kLead;
}

TEST(UnitSpellingsTest, FindsEverySpellingOfTheFirstUnitAndWhatMayFollowIt) {
  struct Case {
    const char* search;     // UTF-8
    const char* spellings;  // every spelling of the first unit, UTF-8
    const char* follows;    // characters whose first bytes may begin the second unit
  };
  // clang-format off
  const Case cases[] = {
      {"a",        "aAａＡ",         nullptr},  // one unit: any byte may follow
      {"ab",       "aAａＡ",         "bBｂＢ"},
      {"Ab",       "aAａＡ",         "bBｂＢ"},
      {"ﾊｽ",       "ﾊハバパはばぱ",   "ｽスズすず"},
      {"バ ｽ",     "ﾊハバパはばぱ",   "ｽスズすず"},
      {"ｶ",        "ｶカガかがヵ",     nullptr},
      {"ｲ1",       "ｲイヰいゐ",       "1１"},
      {"\\表",     "\\￥",           "表"},
      {"ー",       "ｰー",            nullptr},
      // The full-width voiced mark folds to the half-width one, which the
      // text never holds as a unit itself.
      {"゛a",      "゛",             "aAａＡ"},
      // A double-byte unit with no single-byte form is only itself.
      {"表示",     "表",             "示"},
      {"漢ａ",     "漢",             "aAａＡ"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string pattern = CompilePattern(Sjis(c.search));
    FirstUnitSpellings s = FindFirstUnitSpellings(pattern);
    SCOPED_TRACE(Escape(pattern));
    SpellingSet expected = FromText(Sjis(c.spellings));
    SpellingSet lists = FromLists(s);
    EXPECT_EQ(lists.singles, expected.singles);
    EXPECT_EQ(lists.pairs, expected.pairs);
    EXPECT_EQ(s.any_follows, c.follows == nullptr);
    std::set<unsigned char> follows;
    if (c.follows != nullptr) {
      for (unsigned code : FromText(Sjis(c.follows)).singles) follows.insert(code);
      for (unsigned code : FromText(Sjis(c.follows)).pairs) follows.insert(code >> 8);
    }
    for (unsigned b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      EXPECT_EQ(s.is_single[b], expected.singles.count(b) == 1) << b;
      // The lead byte of the ideographic space may always follow.
      bool may_follow =
          c.follows == nullptr || FormsNoUnitByClass(byte) || b == 0x81 || follows.count(byte) == 1;
      EXPECT_EQ(s.may_follow[b], may_follow) << b;
      EXPECT_EQ(FormsNoUnit(byte), FormsNoUnitByClass(byte)) << b;
      if (c.follows != nullptr) {
        // Few enough distinct nibble sets here for the tables to be exact.
        bool in_tables = (s.follow_low[b & 15] & s.follow_high[b >> 4]) != 0;
        EXPECT_EQ(in_tables, may_follow) << b;
      }
    }
    for (unsigned code = 0; code < 65536; ++code) {
      ASSERT_EQ(s.is_pair[code], expected.pairs.count(code) == 1) << std::hex << code;
    }
  }
}

TEST(UnitSpellingsTest, EmptyPatternAndLoneLeadByteHaveNoSpellings) {
  for (const std::string& pattern : {std::string(), std::string("\x88")}) {
    FirstUnitSpellings s = FindFirstUnitSpellings(pattern);
    EXPECT_EQ(s.single_count + s.lead_count, 0) << Escape(pattern);
    EXPECT_TRUE(s.is_single.none() && s.is_pair.none()) << Escape(pattern);
    EXPECT_TRUE(s.any_follows && s.may_follow.all()) << Escape(pattern);
  }
}

// Every single-byte unit a pattern may begin with has, as its spellings, the
// bytes that fold to it and the codes that the fold tables map to it (the
// first row that covers a code says), read here straight from the tables.
TEST(UnitSpellingsTest, SpellingsOfEverySingleByteUnitAreThoseOfTheFoldTables) {
  std::map<unsigned, unsigned> folds;  // code -> single byte, first row first
  for (unsigned i = 0; i < 95; ++i) folds.emplace(ascii_fold_table[i], 0x20 + i);
  for (const KanaFoldRow* row = kana_fold_table; row->half != 0; ++row) {
    for (unsigned k = 0; k < row->count; ++k) folds.emplace(row->first + k, row->half);
  }
  std::set<unsigned char> units;
  for (unsigned b = 0; b < 256; ++b) {
    std::string pattern = CompilePattern(std::string(1, static_cast<char>(b)));
    if (pattern.size() == 1) units.insert(static_cast<unsigned char>(pattern[0]));
  }
  for (const auto& fold : folds) {
    std::string pattern = CompilePattern(
        std::string{static_cast<char>(fold.first >> 8), static_cast<char>(fold.first & 0xFF)});
    if (pattern.size() == 1) units.insert(static_cast<unsigned char>(pattern[0]));
  }
  EXPECT_TRUE(units.count(0xDE) == 1 && units.count('a') == 1 && units.count('A') == 0);
  for (unsigned char unit : units) {
    SpellingSet expected;
    for (unsigned b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      bool is_unit = matcher_detail::byte_classes[b] == matcher_detail::kUnit;
      if (is_unit && ToLowerCode(byte) == unit) expected.singles.insert(b);
    }
    for (const auto& fold : folds) {
      auto half = static_cast<CharCode>(fold.second);
      if (ToLowerCode(half) == unit) expected.pairs.insert(fold.first);
    }
    SpellingSet found;
    ForEachSpelling(
        unit, [&](unsigned char b) { found.singles.insert(b); },
        [&](unsigned lead, unsigned code) {
          EXPECT_EQ(lead, code >> 8);
          found.pairs.insert(code);
        });
    EXPECT_EQ(found.singles, expected.singles) << Escape(std::string(1, static_cast<char>(unit)));
    EXPECT_EQ(found.pairs, expected.pairs) << Escape(std::string(1, static_cast<char>(unit)));
  }
}

}  // namespace
}  // namespace kotosagu
