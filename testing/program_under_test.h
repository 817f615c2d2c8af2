// The program that the end-to-end tests run, on POSIX hosts: the POSIX
// build beside the tests, or the Windows build under Wine, with what its
// host does differently (drive, line ends, the console's terminal output).
#ifndef KOTOSAGU_TESTING_PROGRAM_UNDER_TEST_H_
#define KOTOSAGU_TESTING_PROGRAM_UNDER_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/subprocess.h"

namespace kotosagu::testing {

// The program that RunKotosagu starts, and how its host writes what it
// prints. The POSIX build beside the tests by default; with the variable
// KOTOSAGU_UNDER_TEST=windows, the Windows build named by KOTOSAGU_EXE,
// started through Wine (WINE, or /usr/lib/wine/wine64) with this process's
// WINEPREFIX and HOME and Wine's own messages off. There the working
// directory is on the drive Z:, which names the host's root, and text ends
// its lines with CR LF. The first call starts the Windows build once, to
// set Wine up.
struct ProgramUnderTest {
  bool windows = false;
  std::vector<std::string> command;  // what goes before the program's arguments
  std::vector<std::string> env;      // added to every run's environment
  char drive = 'C';                  // the drive of the working directory
};
const ProgramUnderTest& UnderTest();

// The tests write c: for the working directory's drive: `args` with each
// argument's leading "c:" or "C:" turned into that drive of the program
// under test.
std::vector<std::string> HostArgs(std::vector<std::string> args);

// `text`, written for the POSIX build, as the program under test writes it:
// a "C:" that starts a line, or the path of a "kotosagu: " message, becomes
// its working directory's drive, and on Windows every LF becomes CR LF.
std::string HostText(std::string_view text);

// Runs the program under test with `args` in the C locale. A run as
// another user (options.as_user) starts a copy of the POSIX build that
// every user can reach, wherever the build folder is.
RunResult RunKotosagu(const std::vector<std::string>& args, RunOptions options = {});

// The whole command that starts the program under test with `args` (in its
// host's form, as HostArgs gives them), and its environment with `locale`
// as LC_ALL: for RunOnPty and PtyJob.
std::vector<std::string> KotosaguCommand(const std::vector<std::string>& args);
std::vector<std::string> KotosaguEnvironment(const std::string& locale);

// What the program under test showed on a terminal, from all the terminal
// received. On POSIX that is all of it. Under Wine the console host writes
// the program's text in the terminal's encoding, between control sequences
// of its own (hiding and showing the cursor, moving it over blanks), and
// its CR LF reaches the screen as CR CR LF through the terminal's own LF to
// CR LF: those sequences are left out, moves forward read as spaces, and
// CR CR LF as CR LF.
std::string ScreenText(std::string_view screen);

// Whether the tests and the program are built with AddressSanitizer or
// ThreadSanitizer, whose shadow memory no small address-space limit admits.
bool UnderShadowSanitizer();

}  // namespace kotosagu::testing

// Ends the current test there, as skipped, when the program under test runs
// on Windows: what is left of it needs `reason`, something of the POSIX
// host's that the Windows host has not (a one-line phrase, shown in the
// test output). For test bodies.
#define KOTOSAGU_POSIX_ONLY(reason)                \
  if (!::kotosagu::testing::UnderTest().windows) { \
  } else                                           \
    GTEST_SKIP() << "POSIX only from here: " << (reason)

#endif  // KOTOSAGU_TESTING_PROGRAM_UNDER_TEST_H_
