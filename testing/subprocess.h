// Child processes for the tests on POSIX hosts: running a program with its
// standard streams and limits set, and the pieces that the other helpers
// which fork (pty.h, program_under_test.h) start their children with.
#ifndef KOTOSAGU_TESTING_SUBPROCESS_H_
#define KOTOSAGU_TESTING_SUBPROCESS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kotosagu::testing {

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
  // System calls (their numbers, as SYS_ names give them) that a filter
  // refuses with EPERM in the child and its program, as some containers'
  // filters do; where the host has no such filters, the run fails.
  std::vector<long> refused_calls;
  bool as_user = false;  // run as `uid`, with it as group id and no other groups
  unsigned uid = 0;
  int timeout_seconds = 60;  // a run still going after this is killed and fails the test
};

// Runs `argv` (argv[0] is the program's path) and waits for it. The child
// starts with every signal at its default and none blocked, and with no
// descriptor open but its standard streams, whatever the test runner left
// open in this process: the limits on descriptors then count the same.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// The argument or environment vector that execve takes, pointing into
// strings it holds itself.
class ExecVector {
 public:
  explicit ExecVector(std::vector<std::string> strings);
  char* const* data() { return pointers_.data(); }
  const char* operator[](size_t i) const { return pointers_[i]; }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Sets every signal to its default and blocks none, as a freshly started
// program expects; the tests ignore SIGPIPE, for one. Safe after fork.
void ResetSignals();

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_SUBPROCESS_H_
