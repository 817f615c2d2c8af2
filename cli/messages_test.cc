// End to end: what the program says on standard error when its input asks
// for what it cannot do, and what it then searches.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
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

TEST(MessagesTest, SaysOnlyTheFirstOfSeveralFaultsInTheOrderChecked) {
  // The argument count, then KOTOSAGU_THREADS, KOTOSAGU_ENCODING and
  // KOTOSAGU_PATHS, then the search string: with each fault of the list
  // and those after it, the message is that of the first.
  TempDir dir;
  dir.Write("a.txt", "caf\xC3\xA9\n");
  const std::vector<std::string> faults = {"KOTOSAGU_THREADS=0", "KOTOSAGU_ENCODING=latin1",
                                           "KOTOSAGU_PATHS=unix"};
  RunOptions utf8;
  utf8.cwd = dir.path();
  utf8.env = {"LC_ALL=C.UTF-8"};
  const testing::RunResult usage = testing::RunKotosagu({"café"}, utf8);
  utf8.env.insert(utf8.env.end(), faults.begin(), faults.end());
  const testing::RunResult usage_still = testing::RunKotosagu({"café"}, utf8);
  EXPECT_EQ(usage_still.status, 0);
  EXPECT_EQ(testing::Escape(usage_still.err), testing::Escape(usage.err));
  const std::string messages[] = {
      "kotosagu: KOTOSAGU_THREADS is \"0\"; it must be a whole number from 1 to 256\n",
      "kotosagu: KOTOSAGU_ENCODING is \"latin1\"; it must be cp932, utf-8, utf-16le, utf-16be, "
      "euc-jp or auto\n",
      "kotosagu: KOTOSAGU_PATHS is \"unix\"; it must be dos or host\n",
      "kotosagu: the search string holds U+00E9, which Shift-JIS cannot write\n",
  };
  for (size_t first = 0; first < std::size(messages); ++first) {
    RunOptions options;
    options.env = {"LC_ALL=C.UTF-8"};
    options.env.insert(options.env.end(), faults.begin() + first, faults.end());
    SCOPED_TRACE(messages[first]);
    ExpectRun(dir.path(), {"café", "c:."}, "", messages[first], 2, options);
  }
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

TEST(MessagesTest, PointsOutADirectoryGivenWhereThePatternsGo) {
  // A second argument that starts with "/" gives file-name patterns, even
  // where it names a directory from the root, as a POSIX user writes it:
  // standard error says so first, and how to write it, while standard
  // output and the status stay those of a path that names nothing.
  TempDir dir;
  dir.Write("a.txt", "abc\n");
  dir.Write("b.c", "abc\n");
  auto hint = [](const std::string& path) {
    return "kotosagu: " + path +
           " is a directory, but a second argument that starts with / gives file-name patterns: "
           "write z:" +
           path + " to search it, after the patterns if any\n";
  };
  // Each directory beside a path as long that is not there: the tree's
  // (too long for a pattern) and /tmp (short enough to be one).
  const std::pair<std::string, std::string> paths[] = {{dir.MakeDir("doc"), dir.path() + "/dog"},
                                                       {"/tmp", "/tmq"}};
  for (const auto& [directory, missing] : paths) {
    for (const std::vector<std::string>& rest :
         {std::vector<std::string>{}, {"c:."}, {"c:.", "nodrive"}}) {
      std::vector<std::string> pointed_args = {"abc", directory}, plain_args = {"abc", missing};
      pointed_args.insert(pointed_args.end(), rest.begin(), rest.end());
      plain_args.insert(plain_args.end(), rest.begin(), rest.end());
      RunOptions options;
      options.cwd = dir.path();
      testing::RunResult pointed = testing::RunKotosagu(testing::HostArgs(pointed_args), options);
      testing::RunResult plain = testing::RunKotosagu(testing::HostArgs(plain_args), options);
      SCOPED_TRACE(directory + " and " + std::to_string(rest.size()) + " more");
      EXPECT_EQ(testing::Escape(pointed.out), testing::Escape(plain.out));
      EXPECT_EQ(pointed.status, plain.status);
      EXPECT_EQ(testing::Escape(pointed.err),
                testing::Escape(testing::HostText(hint(directory)) + plain.err));
    }
  }
  // Patterns, and a path that names nothing, are not pointed out.
  ExpectRun(dir.path(), {"abc", "/*.txt", "c:."}, "C:.\\a.txt (1)\n", 0);
  ExpectRun(dir.path(), {"abc", "/+*.c", "c:."}, "C:.\\b.c (1)\n", 0);
  ExpectRun(dir.path(), {"abc", "/nonexistent", "c:."}, "", 1);
  // Nor one that a drive list would take as two entries.
  dir.MakeDir("my doc");
  RunOptions in_dir;
  in_dir.cwd = dir.path();
  EXPECT_EQ(
      testing::RunKotosagu(testing::HostArgs({"abc", dir.path() + "/my doc", "c:."}), in_dir).err,
      "");

  // The path is the user's text: on a terminal its control characters are
  // shown as "?".
  KOTOSAGU_POSIX_ONLY("names with control characters, which Windows does not allow");
  const std::string odd = dir.MakeDir("\x1b[2J");
  testing::PtyResult shown = testing::RunOnPty(testing::KotosaguCommand({"abc", odd, "c:."}),
                                               testing::KotosaguEnvironment("C"), "");
  std::string line = hint(dir.path() + "/?[2J");
  line.insert(line.size() - 1, "\r");
  EXPECT_EQ(testing::Escape(shown.screen.substr(0, line.size())), testing::Escape(line));
  EXPECT_EQ(shown.screen.find('\x1b'), std::string::npos) << testing::Escape(shown.screen);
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
