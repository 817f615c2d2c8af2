// A program run on a pseudo-terminal for the tests on POSIX hosts, with the
// terminal as its standard streams.
#ifndef KOTOSAGU_TESTING_PTY_H_
#define KOTOSAGU_TESTING_PTY_H_

#include <string>
#include <vector>

namespace kotosagu::testing {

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

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_PTY_H_
