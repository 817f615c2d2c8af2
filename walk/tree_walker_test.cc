/*
 * Checks how the walker turns specification and drive strings into its stored lists; no walk is
 * run. Each table row gets a fresh walker, since the setters append to what is already stored. The
 * lists are compared after failing calls too, because entries taken before the bad token remain.
 * Long inputs are built by Repeat to sit at the limits of 150 patterns and 20 drive entries or
 * just past them.
 */
#include "walk/tree_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kotosagu {
namespace {

// The delimiter goes before each token but the first, so Repeat("c:", 3, ";") gives "c:;c:;c:"
// with no trailing delimiter.
std::string Repeat(const std::string& token, int count, const char* delimiter) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? delimiter : "") + token;
  return out;
}

// Answers true to "*" and "*.*", as a walker that must not select everything
// would.
class RefusingWalker : public TreeWalker {
 public:
  bool OnMatchAllPattern() override { return true; }
};

TEST(TreeWalkerTest, SetFileSpec) {
  struct Case {
    std::string spec;
    bool refuse_all;  // OnMatchAllPattern answers true
    bool result;
    std::vector<std::string> patterns;
  };
  std::vector<std::string> first_150(150, "*.A");
  const Case cases[] = {
      {"", false, false, {}},
      {";, ,;", false, true, {}},
      {"*.exe;*.com, memo.* dblspace.?", false, true, {"*.EXE", "*.COM", "MEMO.*", "DBLSPACE.?"}},
      {"abcdefgh.txt", false, true, {"ABCDEFGH.TXT"}},
      {"abcdefghij.txt", false, true, {"ABCDEFGHIJ.TXT"}},  // 14 bytes
      // 15 bytes fail the whole specification; earlier patterns stay.
      {"*.c;abcdefghijk.txt;*.h", false, false, {"*.C"}},
      {"*;*.*", false, true, {"*", "*.*"}},
      {"*.c;*.*;*.h", true, false, {"*.C"}},
      // Only exactly "*" and "*.*" ask.
      {"**;*.*.*;x*", true, true, {"**", "*.*.*", "X*"}},
      {Repeat("*.a", 151, ";"), false, true, first_150},
      // Tokens after the 150th are not even looked at.
      {Repeat("*.a", 150, ";") + ";abcdefghijklmnop;*", true, true, first_150},
  };
  for (const Case& c : cases) {
    RefusingWalker refusing;
    TreeWalker plain;
    // Both operands are lvalues, so the conditional gives a TreeWalker reference to the chosen
    // object without slicing it, and the overridden OnMatchAllPattern is still the one called.
    TreeWalker& walker = c.refuse_all ? refusing : plain;
    EXPECT_EQ(walker.SetFileSpec(c.spec), c.result) << "spec \"" << c.spec << "\"";
    EXPECT_EQ(walker.name_patterns(), c.patterns) << "spec \"" << c.spec << "\"";
  }
}

TEST(TreeWalkerTest, SetDrives) {
  struct Case {
    std::string list;
    bool result;
    std::vector<std::string> dirs;
  };
  std::vector<std::string> first_20(20, "C:");
  // A failing token ends the call: "c:;src;d:" stores "C:", fails at "src" because its second byte
  // is "r", and never reaches "d:". Only one final backslash is dropped, so two leave "C:\".
  const Case cases[] = {
      {"", false, {}},
      {" ;,", true, {}},
      {"c", false, {}},
      {":c", false, {}},
      {"cc", false, {}},
      {"c:", true, {"C:"}},
      {"1:", true, {"1:"}},
      {"c:src", true, {"C:SRC"}},
      {"c:\\", true, {"C:"}},
      {"c:\\src\\", true, {"C:\\SRC"}},
      {"c:\\\\", true, {"C:\\"}},
      {"c: d:", true, {"C:", "D:"}},
      {"c:,d:", true, {"C:", "D:"}},
      {"c:;d:", true, {"C:", "D:"}},
      {"c:\\doc;c:\\doc", true, {"C:\\DOC", "C:\\DOC"}},
      {"c:;src;d:", false, {"C:"}},
      {"c:;.\\src", false, {"C:"}},
      {"c:;.", false, {"C:"}},
      {Repeat("c:", 21, ";"), true, first_20},
      {Repeat("c:", 20, ";") + ";bad", true, first_20},
  };
  for (const Case& c : cases) {
    TreeWalker walker;
    EXPECT_EQ(walker.SetDrives(c.list), c.result) << "list \"" << c.list << "\"";
    EXPECT_EQ(walker.dirs(), c.dirs) << "list \"" << c.list << "\"";
  }
}

TEST(TreeWalkerTest, CountsTheTokensIgnoredPastTheLimits) {
  // In the last row the drives past the limit are ",bad,,d:": the run of commas gives no token, so
  // "bad" and "d:" make 2.
  const struct {
    std::string spec, drives;
    size_t ignored_patterns, ignored_dirs;
  } cases[] = {
      {Repeat("*.a", 150, ";"), Repeat("c:", 20, ";"), 0, 0},
      {Repeat("*.a", 151, ";"), Repeat("c:", 21, " "), 1, 1},
      // Past the limit a token is counted, not looked at.
      {Repeat("*.a", 150, ";") + ";abcdefghijklmnop;*", Repeat("c:", 20, ",") + ",bad,,d:", 2, 2},
  };
  for (const auto& c : cases) {
    TreeWalker walker;
    // Running past a limit is no failure: the call still answers true, and only the counters show
    // the loss.
    EXPECT_TRUE(walker.SetFileSpec(c.spec));
    EXPECT_TRUE(walker.SetDrives(c.drives));
    EXPECT_EQ(walker.ignored_patterns(), c.ignored_patterns);
    EXPECT_EQ(walker.ignored_dirs(), c.ignored_dirs);
  }
}

}  // namespace
}  // namespace kotosagu
