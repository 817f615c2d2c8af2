// End to end: the built program over a fresh temporary tree per case. They
// run against the Windows build under Wine too (see ProgramUnderTest in
// testing/program_under_test.h), with the Windows host's expectations where
// it differs; what needs the POSIX host ends the case with
// KOTOSAGU_POSIX_ONLY.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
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

using testing::Escape;
using testing::ExpectRun;
using testing::RunKotosagu;
using testing::RunOptions;
using testing::RunResult;
using testing::Sjis;
using testing::TempDir;

// "\aファイル名の指定が不正です" and "\aドライブ名の指定が不正です".
const std::string kBadFileSpec = "\a" + Sjis("ファイル名の指定が不正です");
const std::string kBadDrives = "\a" + Sjis("ドライブ名の指定が不正です");
const std::string kInterrupted = "\n" + Sjis("処理を中断しました");

TEST(SearchRunTest, SelectsFilesByModeAndList) {
  TempDir dir;
  for (const char* name :
       {"README.TXT", "CONFIG.SYS", "COMMAND.COM", "a.exe", "b.c", "c.h", "d.txt", "e.Lzh"}) {
    dir.Write(name, "abc\n");
  }
  ExpectRun(dir.path(), {"abc", "c:."},
            "C:.\\README.TXT (1)\nC:.\\b.c (1)\nC:.\\c.h (1)\nC:.\\d.txt (1)\n", 0);
  ExpectRun(dir.path(), {"abc", "/+*.C;*.H", "c:."}, "C:.\\b.c (1)\nC:.\\c.h (1)\n", 0);
  ExpectRun(dir.path(), {"abc", "/*.c", "c:."}, "C:.\\b.c (1)\n", 0);
  ExpectRun(dir.path(), {"abc", "/-*.TXT", "c:."},
            "C:.\\COMMAND.COM (1)\nC:.\\CONFIG.SYS (1)\nC:.\\a.exe (1)\nC:.\\b.c (1)\n"
            "C:.\\c.h (1)\nC:.\\e.Lzh (1)\n",
            0);
  // KOTOSAGU adds to the default list, and is ignored after a "/" argument.
  RunOptions env;
  env.env = {"KOTOSAGU=*.c *.txt"};
  ExpectRun(dir.path(), {"abc", "c:."}, "C:.\\c.h (1)\n", 0, env);
  ExpectRun(dir.path(), {"abc", "/*.txt", "c:."}, "C:.\\README.TXT (1)\nC:.\\d.txt (1)\n", 0, env);
}

TEST(SearchRunTest, ReportsEveryMatchWithItsLine) {
  TempDir dir;
  dir.Write("sub/three.txt", Sjis("x\nfoo FOO\n\n\n\n\nＦＯＯ\n"));  // lines 2, 2 and 7
  // A match on line 1, then a NUL on line 2: the file is binary from there,
  // so the two matches after it give one line (0), and the scan ends.
  dir.Write("sub/bin.dat", std::string("foo\n\0foo\nfoo\n", 13));
  dir.Write("top.txt", "f\r\no\r\no");
  ExpectRun(dir.path(), {"foo", "c:."},
            "C:.\\sub\\bin.dat (1)\nC:.\\sub\\bin.dat (0)\n"
            "C:.\\sub\\three.txt (2)\nC:.\\sub\\three.txt (2)\nC:.\\sub\\three.txt (7)\n"
            "C:.\\top.txt (3)\n",
            0);
}

TEST(SearchRunTest, WritesNothingWithoutAMatch) {
  TempDir dir;
  dir.Write("a.txt", "nothing here\n");
  ExpectRun(dir.path(), {"absent", "c:.", "c:."}, "", 1);
}

TEST(SearchRunTest, SaysWhichDriveEntryNamesNothingAndFailsTheRun) {
  // The other entries are walked, and found what they find; the run still
  // ends with status 2, as when a missing operand is named.
  TempDir dir;
  dir.Write("a.txt", "abc\n");
  dir.Write("file", "abc\n");
  ExpectRun(dir.path(), {"abc", "c:nonexistent", "c:.", "c:file", "c:a.txt\\x"},
            "C:.\\a.txt (1)\nC:.\\file (1)\n",
            "kotosagu: C:NONEXISTENT: no such directory\n"
            "kotosagu: C:FILE: not a directory\n"
            "kotosagu: C:A.TXT\\X: not a directory\n",
            2);
  ExpectRun(dir.path(), {"absent", "c:nonexistent"}, "",
            "kotosagu: C:NONEXISTENT: no such directory\n", 2);
}

TEST(SearchRunTest, ReportsTheFirstInvalidPartOfTheRequest) {
  // After an invalid drive list, standard error says what a drive entry
  // looks like; standard output and the status are those of the message.
  TempDir dir;
  dir.Write("a.txt", "abc\n");
  const std::string drive_form =
      "kotosagu: a drive entry is a drive letter and a colon, then a directory: c:. for the "
      "working directory, z:/home/me from the root\n";
  const struct {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"abc", "/+", "c:."}, kBadFileSpec, ""},
      {{"abc", "/-", "c:."}, kBadFileSpec, ""},
      // Patterns and drives both empty; "/" also names the root, which is pointed out.
      {{"abc", "/"},
       kBadFileSpec,
       "kotosagu: / is a directory, but a second argument that starts with / gives file-name "
       "patterns: write z:/ to search it, after the patterns if any\n"},
      {{"abc", "/*.toolongextension", "nodrive"}, kBadFileSpec, ""},  // only the first message
      {{"abc", "c:.", "nodrive"}, kBadDrives, drive_form},
      {{"abc", "."}, kBadDrives, drive_form},               // the working directory, as on Linux
      {{"abc", "c:.", "/-*.txt"}, kBadDrives, drive_form},  // a late "/" is a drive
      {{"abc", "/*.txt"}, kBadDrives, drive_form},          // no drive at all
  };
  for (const auto& c : cases) ExpectRun(dir.path(), c.args, c.out, c.err, 2);
}

TEST(SearchRunTest, StopsOnQFromRedirectedInput) {
  TempDir dir;
  dir.Write("a.txt", "abc\n");
  dir.Write("b.txt", "abc\n");
  RunOptions keys;
  keys.stdin_data = "q";
  ExpectRun(dir.path(), {"abc", "c:."}, kInterrupted, 0, keys);
  // One key per entry: x is consumed before a.txt, Q ends the run before b.txt.
  keys.stdin_data = "xQ";
  ExpectRun(dir.path(), {"abc", "c:."}, "C:.\\a.txt (1)\n" + kInterrupted, 0, keys);
}

TEST(SearchRunTest, StopsOnQFromATerminalAndRestoresIt) {
  const bool windows = testing::UnderTest().windows;
  TempDir dir;
  // Keys are polled once an entry: 300 of them keep the run going whenever
  // the q reaches the program.
  for (int i = 0; i < 300; ++i) dir.Write("t/" + std::to_string(1000 + i), "abc\n");
  // The console of Windows shows its texts in the terminal's encoding,
  // UTF-8 here; on POSIX the C locale leaves them Shift-JIS.
  testing::PtyResult result =
      testing::RunOnPty(testing::KotosaguCommand({"abc", "c:" + dir.path() + "/t"}),
                        testing::KotosaguEnvironment(windows ? "C.UTF-8" : "C"), "q");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.modes_kept);
  std::string screen = testing::ScreenText(result.screen);
  if (!windows) {
    // The terminal echoed the q typed before the program started; then the
    // message, with the terminal's CR LF.
    EXPECT_EQ(Escape(screen), Escape("q\r\n" + Sjis("処理を中断しました")));
  } else {
    // Wine's console host reads the q from the terminal a moment after the
    // program starts, so the first entries may come before the message; the
    // last never.
    const std::string end = "\r\n処理を中断しました";
    EXPECT_EQ(screen.substr(0, 1), "q");
    EXPECT_EQ(Escape(screen.substr(screen.size() - std::min(screen.size(), end.size()))),
              Escape(end));
    EXPECT_EQ(screen.find("\\1299 (1)"), std::string::npos);
  }
}

TEST(SearchRunTest, RestoresTheTerminalWhenKilled) {
  KOTOSAGU_POSIX_ONLY("POSIX signals");
  TempDir dir;
  // Far more match lines than the terminal takes at once, so the program is
  // still running, keys switched on, when the signal arrives.
  dir.Write("many.txt", std::string(200000, 'a'));
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    testing::PtyResult result =
        testing::RunOnPty(testing::KotosaguCommand({"a", "c:" + dir.path()}),
                          testing::KotosaguEnvironment("C"), "", sig);
    EXPECT_EQ(result.status, 128 + sig);
    EXPECT_TRUE(result.modes_kept) << "signal " << sig;
  }
}

TEST(SearchRunTest, ConvertsAtTheEdgesOnlyInAUtf8Locale) {
  TempDir dir;
  // ﾊﾞｽ in half-width kana, broken across a line.
  dir.Write("bus.txt", Sjis("市営ﾊﾞ\r\nｽに乗る\r\n"));
  RunOptions utf8;
  utf8.env = {"LC_ALL=C.UTF-8"};
  ExpectRun(dir.path(), {"バス", "c:."}, "C:.\\bus.txt (2)\n", 0, utf8);
  // In the C locale the UTF-8 bytes are not read as UTF-8: no match. (The
  // POSIX build searches them as they are; Wine reads them in the C
  // locale's character set.)
  ExpectRun(dir.path(), {"バス", "c:."}, "", 1);
  // Messages to a pipe stay Shift-JIS in any locale.
  ExpectRun(dir.path(), {"バス", "/+", "c:."}, kBadFileSpec, 2, utf8);

  // On a terminal in a UTF-8 locale, the program's own texts are UTF-8.
  testing::PtyResult usage =
      testing::RunOnPty(testing::KotosaguCommand({}), testing::KotosaguEnvironment("C.UTF-8"), "");
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(testing::ScreenText(usage.screen)
                .find("このプログラムは指定の文字列を持ったファイルを探します。"),
            std::string::npos)
      << Escape(usage.screen);

  KOTOSAGU_POSIX_ONLY("arguments and terminal text in the locale's bytes; Windows has Unicode");
  // A Shift-JIS argument is not valid UTF-8 and is used as it stands.
  ExpectRun(dir.path(), {Sjis("ばす"), "c:."}, "C:.\\bus.txt (2)\n", 0, utf8);
  // On a terminal in the C locale, the program's texts are Shift-JIS.
  testing::PtyResult sjis =
      testing::RunOnPty(testing::KotosaguCommand({}), testing::KotosaguEnvironment("C"), "");
  EXPECT_NE(sjis.screen.find(Sjis("このプログラムは指定の文字列を持ったファイルを探します。")),
            std::string::npos);
}

TEST(SearchRunTest, FailsLoudlyWhenOutputCannotBeWritten) {
  TempDir dir;
  dir.Write("a.txt", "abc\n");
  RunOptions full;
  full.cwd = dir.path();
  full.stdout_path = "/dev/full";
  RunResult result = RunKotosagu(testing::HostArgs({"abc", "c:."}), full);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;

  RunOptions closed;
  closed.cwd = dir.path();
  closed.close_stdout = true;
  result = RunKotosagu(testing::HostArgs({"abc", "c:."}), closed);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;
}

TEST(SearchRunTest, EndsQuietlyWhenThePipeIsClosed) {
  TempDir dir;
  dir.Write("many.txt", std::string(100000, 'a'));  // far more lines than a pipe holds
  RunOptions gone;
  gone.cwd = dir.path();
  gone.stdout_reader_gone = true;
  RunResult result = RunKotosagu(testing::HostArgs({"a", "c:."}), gone);
  // As SIGPIPE ends it on POSIX; with status 2 on Windows, which has no signal.
  EXPECT_EQ(result.status, testing::UnderTest().windows ? 2 : 128 + SIGPIPE);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace kotosagu
