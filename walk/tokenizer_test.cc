/*
 * Checks the split through a helper that drains a tokenizer into a vector, and with direct calls
 * checks that the tokens do not depend on the caller's string.
 */
#include "walk/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kotosagu {
namespace {

std::vector<std::string> Split(std::string_view text) {
  Tokenizer tokens(text, ";, ");
  // Owned strings, because the views from Next point into the local tokenizer and would dangle
  // after the return.
  std::vector<std::string> out;
  while (auto token = tokens.Next()) out.emplace_back(*token);
  return out;
}

TEST(TokenizerTest, SplitsAtRunsOfDelimiters) {
  struct Case {
    std::string_view text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {";, ;", {}},
      {"a", {"a"}},
      {"c: d:", {"c:", "d:"}},
      {"c:,d:", {"c:", "d:"}},
      {"c:;d:", {"c:", "d:"}},
      {";;a,, b ;", {"a", "b"}},
      {"*.EXE;*.COM", {"*.EXE", "*.COM"}},
      // The text ends at its first NUL.
      {std::string_view("a;b\0c", 5), {"a", "b"}},
      // "表" is 0x95 0x5C: a second byte that is no delimiter passes whole.
      {"\x95\x5C;x", {"\x95\x5C", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text), c.tokens) << "text \"" << c.text << "\"";
  }
}

TEST(TokenizerTest, TokensOutliveTheText) {
  std::string text = "one;two";
  Tokenizer tokens(text, ";");
  // Overwrites the caller's string with as many bytes, so that a tokenizer holding only a view of
  // it would not give "one".
  text = "xxxxxxx";
  EXPECT_EQ(tokens.Next().value_or(""), "one");
  EXPECT_EQ(tokens.Next().value_or(""), "two");
  EXPECT_FALSE(tokens.Next().has_value());
  // Asking again past the end must still give nothing.
  EXPECT_FALSE(tokens.Next().has_value());
}

}  // namespace
}  // namespace kotosagu
