#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/program_under_test.h"
#include "testing/sjis.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::RunKotosagu;
using testing::Sjis;

// The usage text, fragment by fragment, as the user reads it.
std::string ExpectedUsage() {
  const char* fragments[] = {
      "************ Kotosagu Ver 1.00 ************",
      "\n  このプログラムは指定の文字列を持ったファイルを探します。",
      "\n使用方法)",
      "\n  kotosagu 検索文字列 [/[+|-]ﾌｧｲﾙ名;...] ﾄﾞﾗｲﾌﾞ...",
      "\n    検索文字列",
      "\n        濁音、半濁音、１、２バイト文字、大文字、小文字は無視します",
      "\n          a=A=ａ=Ａ  ﾊ=は=ハ=ば=ぱ  これらは同じ文字と見なします",
      "\n        TAB、改行、空白類も無視して純粋に可読文字のみで検索します",
      "\n    ファイル名",
      "\n        /-ファイル名 とするとそのファイルを検索対象外とします",
      "\n        /+ファイル名 又は、/ファイル名 とするとそのファイルが検索対",
      "\n      象となります",
      "\n      複数のファイル名を指定する場合は';'か','で区切ってください",
      "\n      ファイル名を省略すると常識的なファイルが検索対象となります",
      "\n    ドライブ",
      "\n      検索対象のドライブ(ディレクトリ指定可)",
      "\n例)",
      "\n    kotosagu CString /+*.cpp;*.h c:\\src d:\\test",
      "\n      　c:\\src d:\\test の *.cpp *.h から CString という文字列を含む",
      "\n      ファイルを探します",
  };
  std::string text;
  for (const char* f : fragments) text += Sjis(f);
  return text;
}

TEST(UsageTest, TooFewArgumentsShowTheUsageText) {
  const std::vector<std::vector<std::string>> argument_lists = {{}, {"abc"}};
  // Line ends as the host writes them: CR LF on Windows.
  const std::string expected = testing::HostText(ExpectedUsage());
  const std::string line_end = testing::HostText("\n");
  for (const auto& args : argument_lists) {
    testing::RunResult result = RunKotosagu(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // The contact line is the last: a line end, 36 spaces and its text,
    // with no line end after it.
    const std::string indent = line_end + std::string(36, ' ');
    ASSERT_GT(result.err.size(), expected.size() + indent.size());
    EXPECT_EQ(Escape(result.err.substr(0, expected.size())), Escape(expected));
    std::string contact = result.err.substr(expected.size());
    EXPECT_EQ(contact.substr(0, indent.size()), indent);
    EXPECT_EQ(contact.find('\n', line_end.size()), std::string::npos);
    EXPECT_NE(contact.find("README"), std::string::npos);
    EXPECT_NE(contact.back(), '\n');
  }
}

}  // namespace
}  // namespace kotosagu
