// Helpers shared by the tests: Shift-JIS text from readable UTF-8, scoped
// temporary trees, and running the built program.
#ifndef KOTOSAGU_TESTING_TEST_H_
#define KOTOSAGU_TESTING_TEST_H_

#include <string>
#include <string_view>
#include <vector>

namespace kotosagu::testing {

// Converts UTF-8 text to code page 932 with the C library's iconv, so the
// bytes under test come from an encoder this project did not write. Fails
// the current test when the text has no code page 932 form.
std::string Sjis(std::string_view utf8);

// The reverse of Sjis, for printing what a test saw.
std::string Utf8(std::string_view sjis);

// A directory under the system's temporary folder, removed with everything
// in it when the object is destroyed.
class TempDir {
 public:
  TempDir();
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

// What a finished child process left behind.
struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
  std::string stdin_data;            // bytes offered on standard input
  bool close_stdin = false;          // start with standard input closed
  std::string cwd;                   // working directory; empty: unchanged
  std::vector<std::string> env;      // NAME=VALUE; replaces the environment
  bool inherit_env = false;          // keep this process's environment too
  std::string stdout_path;           // write standard output to this file instead
  bool close_stdout = false;         // start with standard output closed
  bool stdout_reader_gone = false;   // standard output is a pipe nobody reads
};

// Runs `argv` (argv[0] is the program's path) and waits for it.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs the built kotosagu with `args` in the C locale.
RunResult RunKotosagu(const std::vector<std::string>& args, RunOptions options = {});

// What a program run on a pseudo-terminal left behind.
struct PtyResult {
  std::string screen;     // everything the terminal received
  int status = -1;        // exit status, or 128 + signal number
  bool modes_kept = false;  // the terminal's modes afterwards equal those before
};

// Runs `argv` as the foreground process of a new pseudo-terminal, with the
// terminal as its standard input, output and error. `typed` is typed at the
// terminal before the program starts. `signal_number`, when not 0, is sent
// to the program as soon as it has written something to the terminal.
PtyResult RunOnPty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& typed, int signal_number = 0);

// Makes bytes readable in a failure message: printable ASCII as itself,
// everything else as \xNN.
std::string Escape(std::string_view bytes);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_TEST_H_
