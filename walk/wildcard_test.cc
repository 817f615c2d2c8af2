#include "walk/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/ascii_case.h"
#include "walk/tree_walker.h"

namespace kotosagu {
namespace {

TEST(WildcardTest, OneForwardPass) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.SY?", "CONFIG.SYS", true},
      // The "?" is spent on the name's end, and the pass is over.
      {"*.SY?", "X.SY", false},
      {"*.?86", "HIMEM.386", true},
      {"*.AD", "X.AD", true},
      {"*.AD", "X.ADD", false},
      {"DBLSPACE.*", "DBLSPACE.BIN", true},
      {"DBLSPACE.*", "DBLSPACE.000", true},
      {"DBLSPACE.*", "DBLSPACE", false},
      {"*", "ANYTHING", true},
      {"*", "", true},
      {"*.*", "README.TXT", true},
      {"*.*", "README", false},
      // The star stops at the first dot and never tries a later one.
      {"*.C", "A.B.C", false},
      {"*.C", "B.C", true},
      {"A*B", "AXBXB", false},
      {"A*B", "AXB", true},
      {"ABC", "AB", false},
      {"ABC", "ABCD", false},
      {"AB", "AB", true},
      {"?", "", false},
      {"??", "A", false},
      {"A?C", "ABC", true},
      // After a star, "?" and "*" are literal bytes.
      {"*?", "WHAT?", true},
      {"*?X", "AB", false},
      {"**", "A*", true},
      {"**", "AB", false},
      // Exact bytes: no case folding here.
      {"*.TXT", "a.txt", false},
      // A second byte that equals an ASCII pattern byte: "表" is 0x95 0x5C.
      {"*\\", "\x95\x5C", true},
      {"\x95\x5C.TXT", "\x95\x5C.TXT", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match)
        << "pattern " << c.pattern << ", name " << c.name;
  }
}

// A walker that answers IsListed from outside.
class ListingWalker : public TreeWalker {
 public:
  using TreeWalker::IsListed;
};

TEST(WildcardTest, IsListedRaisesTheNameAndTriesEveryPattern) {
  ListingWalker walker;
  EXPECT_FALSE(walker.IsListed("A.EXE"));  // no patterns: every file unlisted
  ASSERT_TRUE(walker.SetFileSpec("*.exe;memo.*"));
  EXPECT_TRUE(walker.IsListed("setup.Exe"));
  EXPECT_TRUE(walker.IsListed("Memo.txt"));
  EXPECT_FALSE(walker.IsListed("memo"));
  EXPECT_FALSE(walker.IsListed("a.exe.bak"));
}

// A list finds the byte after a leading star once for the patterns that
// share it; each list must still give what its patterns give one by one,
// with stars before other bytes, literal stars and question marks after a
// star, a lone star, and patterns without one between those that share.
TEST(WildcardTest, AListGivesWhatItsPatternsGiveOneByOne) {
  const std::vector<std::vector<std::string>> lists = {
      {"*.C", "*.SY?", "*.?86", "*.AD"},
      {"*.C", "DBLSPACE.*", "*.EXE", "*_*", "*.H"},
      {"*?", "*?X", "**", "*.*"},
      {"*_A", "*.B", "*_C", "*"},
      {"A*B", "*B", "?*.C"},
      {"*\\", "*.TXT", "\x95\x5C.TXT"},
  };
  const std::string names[] = {
      "",       "A",     "A.C",          "A.B.C", "CONFIG.SYS", "X.SY",     "HIMEM.386",
      "X.AD",   "X.ADD", "DBLSPACE.BIN", "A_B.H", "A_A",        "X_C.B",    "WHAT?",
      "AB?X",   "A*",    "AXB",          "AXBXB", "B.C",        "\x95\x5C", "\x95\x5C.TXT",
      "NO_DOT", "..",    "A.",           "_.EXE"};
  for (const auto& list : lists) {
    for (const std::string& name : names) {
      bool any = false;
      for (const std::string& pattern : list) any = any || WildcardMatch(pattern, name);
      EXPECT_EQ(MatchesAnyPattern(list, name), any) << "name " << name << ", list from " << list[0];
    }
  }
}

TEST(UpperAsciiTest, RaisesOnlyLowerCaseAsciiBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"c:\\src\\Memo.txt", "C:\\SRC\\MEMO.TXT"},
      {"`az{@AZ[", "`AZ{@AZ["},
      {"\xE0\xFF", "\xE0\xFF"},
      // The pass does not skip double-byte characters: the second byte of
      // "ト" (0x83 0x67) is raised to 0x47.
      {"\x83\x67", "\x83\x47"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    UpperAscii(&text);
    EXPECT_EQ(text, c.out);
  }
}

}  // namespace
}  // namespace kotosagu
