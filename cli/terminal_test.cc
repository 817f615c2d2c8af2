// End to end on a terminal that changes under the program: the interrupt
// and suspend keys typed while it runs, and a start in the background. The
// terminal's modes come back as they were found. They run against the
// Windows build under Wine too; what needs job control ends the case with
// KOTOSAGU_POSIX_ONLY.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/match_lines.h"
#include "testing/program_under_test.h"
#include "testing/pty.h"
#include "testing/pty_job.h"
#include "testing/sjis.h"
#include "testing/temp_dir.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Lines;
using testing::Sjis;
using testing::TempDir;

// A tree whose first file has far more match lines than the terminal holds,
// so that the program is still in it, waiting to write, whenever the test
// looks; b is reached only after all of a is written.
void MakeSlowTree(const TempDir& dir) {
  dir.Write("t/a", Lines(20000));
  dir.Write("t/b", "abc");
}

TEST(HostileTerminalTest, CtrlCEndsTheRunAndRestoresTheTerminal) {
  // Typed while the run writes a, keys on. On POSIX the terminal makes it
  // SIGINT; on Windows the console makes it a Ctrl-C event, on which the
  // program puts the console's mode back before the host's default handler
  // ends it: Windows' with STATUS_CONTROL_C_EXIT (0xC000013A, 0x3A as a
  // POSIX status), Wine 8's with 0.
  TempDir dir;
  MakeSlowTree(dir);
  testing::PtyJob job(testing::KotosaguCommand({"abc", "c:" + dir.path() + "/t"}),
                      testing::KotosaguEnvironment("C"), true);
  ASSERT_TRUE(job.started());
  ASSERT_TRUE(job.ReadUntil(" (1)"));
  EXPECT_TRUE(job.WaitForModes(true)) << "single keys while it runs";
  job.Type("\x03");
  int status = job.NextStatus();
  if (testing::UnderTest().windows) {
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 0x3A))
        << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  }
  // Ended inside a: neither its last line nor b.
  EXPECT_EQ(job.screen().find(" (20000)"), std::string::npos);
  EXPECT_EQ(job.screen().find("\\b (1)"), std::string::npos);
  EXPECT_TRUE(job.ModesAsFound());
}

TEST(HostileTerminalTest, CtrlZRestoresTheTerminalAndContinuingTakesKeysAgain) {
  KOTOSAGU_POSIX_ONLY("job control");
  TempDir dir;
  MakeSlowTree(dir);
  for (bool foreground : {true, false}) {
    SCOPED_TRACE(foreground ? "fg" : "bg");
    testing::PtyJob job(testing::KotosaguCommand({"abc", "c:" + dir.path() + "/t"}),
                        testing::KotosaguEnvironment("C"), true);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.ReadUntil(" (1)"));
    EXPECT_TRUE(job.WaitForModes(true)) << "single keys while it runs";
    job.Type("\x1a");  // the suspend key, Ctrl-Z
    int status = job.NextStatus(false);
    ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;
    EXPECT_TRUE(job.ModesAsFound()) << "restored while stopped";
    job.Continue(foreground);
    if (foreground) {
      // Single keys again: a q without a line end ends the run before b.
      EXPECT_TRUE(job.WaitForModes(true));
      job.Type("q");
      status = job.NextStatus();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(job.screen().find("\\b (1)"), std::string::npos);
      std::string end = "\r\n" + Sjis("処理を中断しました");
      EXPECT_EQ(Escape(job.screen().substr(job.screen().size() -
                                           std::min(job.screen().size(), end.size()))),
                Escape(end));
    } else {
      // In the background it neither takes the terminal nor stops on it:
      // the q and line end typed are left alone, and the run goes to its end.
      job.Type("q\n");
      status = job.NextStatus();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_NE(job.screen().find("\\b (1)"), std::string::npos);
      EXPECT_EQ(job.screen().find(Sjis("処理を中断しました")), std::string::npos);
    }
    EXPECT_TRUE(job.ModesAsFound());
  }
}

TEST(HostileTerminalTest, StartedInTheBackgroundLeavesTheTerminalAlone) {
  KOTOSAGU_POSIX_ONLY("job control");
  TempDir dir;
  MakeSlowTree(dir);
  testing::PtyJob job(testing::KotosaguCommand({"abc", "c:" + dir.path() + "/t"}),
                      testing::KotosaguEnvironment("C"), false);
  ASSERT_TRUE(job.started());
  job.Type("q\n");  // a whole line, which it could read without changing the modes
  ASSERT_TRUE(job.ReadUntil(" (1)"));
  EXPECT_TRUE(job.ModesAsFound()) << "while it runs";
  int status = job.NextStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(job.screen().find("\\b (1)"), std::string::npos);
  EXPECT_EQ(job.screen().find(Sjis("処理を中断しました")), std::string::npos);
  EXPECT_TRUE(job.ModesAsFound());
}

TEST(HostileTerminalTest, BroughtToTheForegroundWithoutASignalTakesKeys) {
  // A shell's fg sends no SIGCONT to a job that runs in the background:
  // the program must notice by itself that the terminal is its now. a keeps
  // it writing for a while, the many files after it keep it polling.
  KOTOSAGU_POSIX_ONLY("job control");
  TempDir dir(testing::MemoryTempBase());
  MakeSlowTree(dir);
  for (int i = 0; i < 20000; ++i) dir.Write("t/c" + std::to_string(100000 + i), "abc");
  for (const char* threads : {"KOTOSAGU_THREADS=1", "KOTOSAGU_THREADS=4"}) {
    SCOPED_TRACE(threads);
    std::vector<std::string> env = testing::KotosaguEnvironment("C");
    env.push_back(threads);
    testing::PtyJob job(testing::KotosaguCommand({"abc", "c:" + dir.path() + "/t"}), env, false);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.ReadUntil(" (1)"));
    EXPECT_TRUE(job.ModesAsFound()) << "in the background";
    job.Foreground();
    EXPECT_TRUE(job.WaitForModes(true)) << "single keys once in the foreground";
    job.Type("q");
    int status = job.NextStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(job.screen().find("\\c119999 (1)"), std::string::npos) << "stopped before the end";
    std::string end = "\r\n" + Sjis("処理を中断しました");
    EXPECT_EQ(Escape(job.screen().substr(job.screen().size() -
                                         std::min(job.screen().size(), end.size()))),
              Escape(end));
    EXPECT_TRUE(job.ModesAsFound());
  }
}

TEST(HostileTerminalTest, AFileNameNeverDrivesTheTerminal) {
  // Names made to send the terminal commands: a title (ESC ] ... BEL), a
  // carriage return, a line end, and in UTF-8 a C1 control (CSI). On a
  // terminal each control character of a path is shown as "?", in a message
  // too; into a pipe the bytes stay the file system's.
  KOTOSAGU_POSIX_ONLY("names with control characters, which Windows does not allow");
  TempDir dir;
  const std::vector<std::string> names = {
      "a\x1b]0;pwned\x07"
      "b",
      "c\rd", "e\nf", "g\xc2\x9bh"};
  for (const std::string& name : names) dir.Write("n/" + name, "abc");
  std::string entry = dir.path() + "/n";
  const std::vector<std::string> args = {"abc", "c:" + entry, "c:" + entry + "/\x1b[2Jgone"};
  std::string shown_entry = "C:" + entry;
  for (char& c : shown_entry) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // What each case should show of the names, and of the missing entry.
  auto lines = [&](const std::vector<std::string>& shown, const std::string& gone,
                   const std::string& line_end) {
    std::string text;
    for (const std::string& name : shown) text += shown_entry + "\\" + name + " (1)" + line_end;
    return text + "kotosagu: " + shown_entry + "/" + gone + ": no such directory" + line_end;
  };
  testing::PtyResult utf8 = testing::RunOnPty(testing::KotosaguCommand(args),
                                              testing::KotosaguEnvironment("C.UTF-8"), "");
  EXPECT_EQ(Escape(utf8.screen),
            Escape(lines({"a?]0;pwned?b", "c?d", "e?f", "g?h"}, "?[2JGONE", "\r\n")));
  // In any other locale the C1 bytes are text (here, half-width kana and a
  // lead byte).
  testing::PtyResult c =
      testing::RunOnPty(testing::KotosaguCommand(args), testing::KotosaguEnvironment("C"), "");
  EXPECT_EQ(Escape(c.screen),
            Escape(lines({"a?]0;pwned?b", "c?d", "e?f", "g\xc2\x9bh"}, "?[2JGONE", "\r\n")));

  testing::RunResult piped = testing::RunKotosagu(args);
  std::string expected = lines(names, "\x1b[2JGONE", "\n");
  size_t message = expected.find("kotosagu: ");
  EXPECT_EQ(Escape(piped.out), Escape(expected.substr(0, message)));
  EXPECT_EQ(Escape(piped.err), Escape(expected.substr(message)));
  EXPECT_EQ(piped.status, 2);
}

TEST(HostileTerminalTest, AValueQuotedInAMessageNeverDrivesTheTerminal) {
  // Values of KOTOSAGU_THREADS made to set the title (ESC ] ... BEL), or to
  // go back and clear the screen: quoted in the message, their control
  // characters are shown as "?" on a terminal, as a path's are; into a pipe
  // the bytes stay as given. (Short, so that the line fits the 80 columns
  // of Wine's console.)
  const struct {
    std::string setting, shown;
  } cases[] = {{"\x1b]0;x\x07", "?]0;x?"}, {"\r\x1b[2J", "??[2J"}};
  const std::string text = "\"; it must be a whole number from 1 to 256";
  for (const auto& c : cases) {
    std::vector<std::string> env = testing::KotosaguEnvironment("C.UTF-8");
    env.push_back("KOTOSAGU_THREADS=" + c.setting);
    testing::PtyResult shown = testing::RunOnPty(testing::KotosaguCommand({"abc", "c:."}), env, "");
    EXPECT_EQ(shown.status, 2);
    EXPECT_EQ(Escape(testing::ScreenText(shown.screen)),
              Escape("kotosagu: KOTOSAGU_THREADS is \"" + c.shown + text + "\r\n"));

    testing::RunOptions options;
    options.env = {"KOTOSAGU_THREADS=" + c.setting};
    testing::RunResult piped = testing::RunKotosagu(testing::HostArgs({"abc", "c:."}), options);
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(Escape(piped.err), Escape(testing::HostText("kotosagu: KOTOSAGU_THREADS is \"" +
                                                          c.setting + text + "\n")));
  }
}

}  // namespace
}  // namespace kotosagu
