// End to end: what the program says on standard error when its input asks
// for what it cannot do, and what it then searches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/expect_run.h"
#include "testing/program_under_test.h"
#include "testing/pty.h"
#include "testing/sjis.h"
#include "testing/temp_dir.h"

namespace kotosagu {
namespace {

using testing::ExpectRun;
using testing::RunOptions;
using testing::Sjis;
using testing::TempDir;

TEST(MessagesTest, SaysOnceThatEntriesPastTheLimitsAreDropped) {
  // The 21st drive entry and the 151st pattern are still dropped: here the
  // dropped entry is the only one that would find something, and the
  // dropped pattern the only one that would pick a file.
  TempDir dir;
  dir.Write("keep/a.txt", "abc");
  dir.Write("drop/b.txt", "abc");
  dir.Write("keep/c.log", "abc");
  std::vector<std::string> args = {"abc", "/"};
  for (int i = 0; i < 150; ++i) args[1] += "*.t" + std::to_string(i) + ";";
  args[1] += "*.log;*.txt";
  for (int i = 0; i < 20; ++i) args.push_back("c:keep");
  args.push_back("c:drop");
  args.push_back("c:drop");
  ExpectRun(dir.path(), args, "",
            "kotosagu: more than 150 file-name patterns: the rest are ignored\n"
            "kotosagu: more than 20 drive entries: the rest are ignored\n",
            1);
}

TEST(MessagesTest, RefusesASearchStringThatShiftJisCannotWrite) {
  TempDir dir;
  dir.Write("a.txt", "caf\x82\xC5\n");  // "caf" and a Shift-JIS character
  RunOptions utf8;
  utf8.env = {"LC_ALL=C.UTF-8"};
  const struct {
    std::string text;
    const char* name;
  } cases[] = {{"café", "U+00E9"}, {"a😀", "U+1F600"}, {"ア€", "U+20AC"}};
  for (const auto& c : cases) {
    ExpectRun(dir.path(), {c.text, "c:."}, "",
              std::string("kotosagu: the search string holds ") + c.name +
                  ", which Shift-JIS cannot write\n",
              2, utf8);
  }
  // A string that Shift-JIS writes is searched, full-width forms and all.
  ExpectRun(dir.path(), {"ｃａｆで", "c:."}, "C:.\\a.txt (1)\n", 0, utf8);
}

TEST(MessagesTest, ShowsTheRefusedCharacterOnATerminal) {
  // As it was typed, beside its name, but for a control character, which
  // is shown as "?" (here a C1 control, CSI); Windows names it only.
  const struct {
    std::string text;
    const char* shown;
    const char* name;
  } cases[] = {{"café", "é", "U+00E9"}, {"a\u009b[2J", "?", "U+009B"}};
  for (const auto& c : cases) {
    testing::PtyResult result = testing::RunOnPty(testing::KotosaguCommand({c.text, "c:."}),
                                                  testing::KotosaguEnvironment("C.UTF-8"), "");
    EXPECT_EQ(result.status, 2);
    const std::string named =
        testing::UnderTest().windows ? c.name : "\"" + std::string(c.shown) + "\" (" + c.name + ")";
    EXPECT_EQ(testing::Escape(testing::ScreenText(result.screen)),
              testing::Escape("kotosagu: the search string holds " + named +
                              ", which Shift-JIS cannot write\r\n"));
  }
}

TEST(MessagesTest, ANamedUtf8LocaleCountsEvenWhenItIsNotInstalled) {
  // A container often names a locale it does not have: the string typed is
  // UTF-8 all the same.
  KOTOSAGU_POSIX_ONLY("locales named by the environment, which Windows does not read");
  TempDir dir;
  dir.Write("bus.txt", Sjis("市営バス\n"));
  for (const char* variable : {"LANG=zz_ZZ.UTF-8", "LC_CTYPE=zz_ZZ.utf8", "LC_ALL=zz_ZZ.UTF-8"}) {
    RunOptions options;
    options.env = {variable};
    // An empty LC_ALL counts as unset (the tests set it when it is not given).
    if (options.env[0].rfind("LC_ALL=", 0) != 0) options.env.push_back("LC_ALL=");
    ExpectRun(dir.path(), {"バス", "c:."}, "C:.\\bus.txt (1)\n", 0, options);
  }
  // LC_ALL comes first: a C locale there keeps the bytes as they are.
  RunOptions c_first;
  c_first.env = {"LC_ALL=C", "LANG=zz_ZZ.UTF-8"};
  ExpectRun(dir.path(), {"バス", "c:."}, "", 1, c_first);
}

}  // namespace
}  // namespace kotosagu
