// Helpers shared by the tests: Shift-JIS text from readable UTF-8, scoped
// temporary trees, and running the built program.
#ifndef KOTOSAGU_TESTING_TEST_H_
#define KOTOSAGU_TESTING_TEST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kotosagu::testing {

// Converts UTF-8 text to code page 932 with the C library's iconv, so the
// bytes under test come from an encoder this project did not write. Fails
// the current test when the text has no code page 932 form.
std::string Sjis(std::string_view utf8);

// The reverse of Sjis, for printing what a test saw.
std::string Utf8(std::string_view sjis);

// A directory under the system's temporary folder (or under `base` when
// given), removed with everything in it when the object is destroyed.
class TempDir {
 public:
  explicit TempDir(const std::string& base = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `bytes` to the file `relative` below the directory, creating the
  // folders on the way. Returns the file's full path.
  std::string Write(const std::string& relative, std::string_view bytes) const;

  // Creates the folder `relative` (and its parents). Returns its full path.
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// A folder on a memory file system (/dev/shm) for TempDir's base, where
// deep or wide trees and the holes of sparse files cost little to make,
// read and remove; "" (the system's temporary folder) when there is none.
// Not for files of much data: such a folder may be small.
std::string MemoryTempBase();

// Removes the directory `path` and everything below it, links as links,
// one open directory at a time, so that neither depth nor path length bounds
// it. Returns false when something could not be removed.
bool RemoveTree(const std::string& path);

// What a finished child process left behind.
struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
  std::string stdin_data;           // bytes offered on standard input
  bool close_stdin = false;         // start with standard input closed
  std::string cwd;                  // working directory; empty: unchanged
  std::vector<std::string> env;     // NAME=VALUE; replaces the environment
  bool inherit_env = false;         // keep this process's environment too
  std::string stdout_path;          // write standard output to this file instead
  bool close_stdout = false;        // start with standard output closed
  bool stdout_reader_gone = false;  // standard output is a pipe nobody reads
  // Called with all of standard output read so far, after each read from
  // it; returning false closes the pipe's reading end, as a reader that has
  // seen enough does. The program waits on a full pipe while it runs.
  std::function<bool(const std::string& out)> on_output;
  // Resource limits set in the child before it starts: (resource, value)
  // pairs for setrlimit's soft limit, such as {RLIMIT_NOFILE, 1024}.
  std::vector<std::pair<int, std::uint64_t>> limits;
  bool as_user = false;  // run as `uid`, with it as group id and no other groups
  unsigned uid = 0;
  int timeout_seconds = 60;  // a run still going after this is killed and fails the test
};

// Runs `argv` (argv[0] is the program's path) and waits for it. The child
// starts with every signal at its default and none blocked.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The program that RunKotosagu starts, and how its host writes what it
// prints. The POSIX build beside the tests by default; with the variable
// KOTOSAGU_UNDER_TEST=windows, the Windows build named by KOTOSAGU_EXE,
// started through Wine (WINE, or /usr/lib/wine/wine64) with this process's
// WINEPREFIX and HOME and Wine's own messages off. There the working
// directory is on the drive Z:, which names the host's root, and text ends
// its lines with CR LF. The first call starts the Windows build once, to
// set Wine up (see test.cc).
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
// a "C:" that starts a line becomes its working directory's drive, and on
// Windows every LF becomes CR LF.
std::string HostText(std::string_view text);

// Runs the program under test with `args` in the C locale.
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

// Ends the current test there, as skipped, when the program under test runs
// on Windows: what is left of it needs `reason`, something of the POSIX
// host's that the Windows host has not (a one-line phrase, shown in the
// test output). For test bodies.
#define KOTOSAGU_POSIX_ONLY(reason)                \
  if (!::kotosagu::testing::UnderTest().windows) { \
  } else                                           \
    GTEST_SKIP() << "POSIX only from here: " << (reason)

// What a program run on a pseudo-terminal left behind.
struct PtyResult {
  std::string screen;       // everything the terminal received
  int status = -1;          // exit status, or 128 + signal number
  bool modes_kept = false;  // the terminal's modes afterwards equal those before
};

// Runs `argv` as the foreground process of a new pseudo-terminal, with the
// terminal as its standard input, output and error. `typed` is typed at the
// terminal before the program starts. `signal_number`, when not 0, is sent
// to the program as soon as it has written something to the terminal. The
// result is taken when the program and whatever it left in its process
// group (a console host) have ended.
PtyResult RunOnPty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& typed, int signal_number = 0);

// A program on a new pseudo-terminal, started as a shell starts a job: a
// session leader forks it into a process group of its own, which is made
// the terminal's foreground group or left in the background. When the
// program stops, the leader takes the terminal back, as a shell does.
class PtyJob {
 public:
  PtyJob(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         bool foreground);
  ~PtyJob();  // kills whatever still runs
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;

  bool started() const { return program_ > 0; }
  void Type(std::string_view keys);
  // Reads what the terminal received until `text` is among it; false after
  // 20 seconds without.
  bool ReadUntil(std::string_view text);
  // Reads the terminal until the program next stops or ends (and then until
  // what it left in its process group has ended too), and returns the
  // state as waitpid reports it; -1 after 20 seconds without a change.
  // With drain false the terminal is not read, so output can fill it.
  int NextStatus(bool drain = true);
  // As a shell's fg: the program's group becomes the foreground and is
  // continued. As bg: it is continued in the background.
  void Continue(bool foreground);
  // Waits up to 20 seconds for the terminal to be in single-key mode (no
  // canonical input, no echo) or, with `keys` false, in its modes as found.
  bool WaitForModes(bool keys);
  bool ModesAsFound() const;
  bool KeyModes() const;
  const std::string& screen() const { return screen_; }

 private:
  struct Modes;  // the terminal's modes as the host keeps them

  int master_ = -1;
  int observer_ = -1;  // the terminal, for reading its modes
  int statuses_ = -1;  // wait statuses from the leader
  int commands_ = -1;  // 'f' and 'b' to the leader
  int leader_ = -1;    // process ids
  int program_ = -1;
  std::unique_ptr<Modes> found_;  // as the job found them
  std::string screen_;
};

// Whether the tests and the program are built with AddressSanitizer, whose
// shadow memory no small address-space limit admits.
bool UnderAddressSanitizer();

// Makes bytes readable in a failure message: printable ASCII as itself,
// everything else as \xNN.
std::string Escape(std::string_view bytes);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_TEST_H_
