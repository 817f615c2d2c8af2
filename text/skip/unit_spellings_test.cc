#include "text/skip/unit_spellings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"
#include "text/byte_classes.h"
#include "text/fold.h"
#include "text/pattern.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

// The single bytes and the double-byte codes of a unit's spellings,
// each in order.
struct SpellingSet {
  std::set<unsigned> singles, pairs;
};

SpellingSet FromLists(const UnitSpellings& s) {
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
  ByteClass c = byte_classes[b];
  return c != ByteClass::kUnit && c != ByteClass::kLead;
}

// Checks the spellings of one unit, `s`, against the characters of
// `spellings` (UTF-8), and the bytes that may follow it against the first
// bytes of the characters of `follows`; with `follows` null, any byte.
void ExpectUnit(const UnitSpellings& s, const char* spellings, const char* follows) {
  SpellingSet expected = FromText(Sjis(spellings));
  SpellingSet lists = FromLists(s);
  EXPECT_EQ(lists.singles, expected.singles);
  EXPECT_EQ(lists.pairs, expected.pairs);
  EXPECT_EQ(s.any_follows, follows == nullptr);
  std::set<unsigned char> firsts;
  if (follows != nullptr) {
    for (unsigned code : FromText(Sjis(follows)).singles) firsts.insert(code);
    for (unsigned code : FromText(Sjis(follows)).pairs) firsts.insert(code >> 8);
  }
  for (unsigned b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(s.is_single[b], expected.singles.count(b) == 1) << b;
    // The lead byte of the ideographic space may always follow.
    bool may_follow =
        follows == nullptr || FormsNoUnitByClass(byte) || b == 0x81 || firsts.count(byte) == 1;
    EXPECT_EQ(s.may_follow[b], may_follow) << b;
    EXPECT_EQ(FormsNoUnit(byte), FormsNoUnitByClass(byte)) << b;
    if (follows != nullptr) {
      // Few enough distinct nibble sets here for the tables to be exact.
      bool in_tables = (s.follow_low[b & 15] & s.follow_high[b >> 4]) != 0;
      EXPECT_EQ(in_tables, may_follow) << b;
    }
  }
  for (unsigned code = 0; code < 65536; ++code) {
    ASSERT_EQ(s.is_pair[code], expected.pairs.count(code) == 1) << std::hex << code;
  }
}

TEST(UnitSpellingsTest, FindsEverySpellingOfTheFirstTwoUnitsAndWhatMayFollowThem) {
  struct Case {
    const char* search;  // UTF-8
    // Every spelling of the first unit, and the characters whose first bytes
    // may begin the second (null: the pattern ends, any byte may follow);
    // then the same for the second unit ("" and null where there is none).
    const char *first, *after_first, *second, *after_second;
  };
  // clang-format off
  const Case cases[] = {
      {"a",        "aAａＡ",         nullptr,        "",             nullptr},
      {"ab",       "aAａＡ",         "bBｂＢ",       "bBｂＢ",       nullptr},
      {"Ab",       "aAａＡ",         "bBｂＢ",       "bBｂＢ",       nullptr},
      {"abc",      "aAａＡ",         "bBｂＢ",       "bBｂＢ",       "cCｃＣ"},
      {"ﾊｽ",       "ﾊハバパはばぱ",   "ｽスズすず",     "ｽスズすず",     nullptr},
      {"バ ｽ",     "ﾊハバパはばぱ",   "ｽスズすず",     "ｽスズすず",     nullptr},
      {"ｶ",        "ｶカガかがヵ",     nullptr,        "",             nullptr},
      {"ｲ1",       "ｲイヰいゐ",       "1１",          "1１",          nullptr},
      {"\\表",     "\\￥",           "表",           "表",           nullptr},
      {"ー",       "ｰー",            nullptr,        "",             nullptr},
      // The full-width voiced mark folds to the half-width one, which the
      // text never holds as a unit itself.
      {"゛a",      "゛",             "aAａＡ",       "aAａＡ",       nullptr},
      {"ﾊ゛ｽ",     "ﾊハバパはばぱ",   "゛",           "゛",           "ｽスズすず"},
      // A double-byte unit with no single-byte form is only itself.
      {"表示",     "表",             "示",           "示",           nullptr},
      {"表示する", "表",             "示",           "示",           "ｽスズすず"},
      {"漢ａ",     "漢",             "aAａＡ",       "aAａＡ",       nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string pattern = CompilePattern(Sjis(c.search));
    FirstUnitSpellings s = FindFirstUnitSpellings(pattern);
    SCOPED_TRACE(Escape(pattern));
    ExpectUnit(s, c.first, c.after_first);
    ExpectUnit(s.second, c.second, c.after_second);
  }
}

TEST(UnitSpellingsTest, TellsWhetherTheSecondUnitIsTheFirstAgain) {
  const struct {
    const char* search;  // UTF-8
    bool again;
  } cases[] = {{"aab", true},  {"ａA", true},   {"ab", false}, {"a", false},
               {"漢漢", true}, {"漢字", false}, {"ﾊば", true}, {"ﾊ゛", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindFirstUnitSpellings(CompilePattern(Sjis(c.search))).second_is_first, c.again)
        << c.search;
  }
}

TEST(UnitSpellingsTest, EmptyPatternAndLoneLeadByteHaveNoSpellings) {
  for (const std::string& pattern : {std::string(), std::string("\x88")}) {
    FirstUnitSpellings s = FindFirstUnitSpellings(pattern);
    EXPECT_EQ(s.single_count + s.lead_count, 0) << Escape(pattern);
    EXPECT_TRUE(s.is_single.none() && s.is_pair.none()) << Escape(pattern);
    EXPECT_TRUE(s.any_follows && s.may_follow.all()) << Escape(pattern);
    EXPECT_EQ(s.second.single_count + s.second.lead_count, 0) << Escape(pattern);
    EXPECT_TRUE(s.second.any_follows && s.second.may_follow.all()) << Escape(pattern);
  }
  // A lone lead byte as the second unit never matches: no spelling.
  FirstUnitSpellings s = FindFirstUnitSpellings("a\x88");
  EXPECT_FALSE(s.any_follows);
  EXPECT_EQ(s.second.single_count + s.second.lead_count, 0);
  EXPECT_TRUE(s.second.any_follows);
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
      bool is_unit = byte_classes[b] == ByteClass::kUnit;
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
