// The terminal side of the pseudo-terminal helpers (pty.h, pty_job.h):
// opening one, typing at it, reading what it shows, and its modes. For
// those helpers only.
#ifndef KOTOSAGU_TESTING_PTY_SCREEN_H_
#define KOTOSAGU_TESTING_PTY_SCREEN_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

namespace kotosagu::testing {

// How long a helper waits for the program before it gives up.
inline constexpr int kPatienceMs = 20000;

// Opens a new pseudo-terminal's master side into `master` and returns the
// name of its slave side, or "" after failing the test.
std::string OpenPty(int* master);

// Whether `fd` has something to read (or has been closed) within `wait_ms`.
bool Readable(int fd, int wait_ms);

// Reads what the terminal `master` receives onto the end of `screen`. With
// `master` -1 it reads nothing and only waits.
class ScreenReader {
 public:
  ScreenReader(int master, std::string* screen) : master_(master), screen_(screen) {}

  // Waits up to `wait_ms` for output and appends what one read takes; false
  // when nothing came.
  bool ReadOnce(int wait_ms);
  // Reads, waiting up to `wait_ms` at a time, until `done` holds (asked
  // before every read); false when it still does not after kPatienceMs.
  bool ReadUntil(const std::function<bool()>& done, int wait_ms = 10);
  // Takes in what the terminal already holds.
  void Drain();

 private:
  int master_;
  std::string* screen_;
};

// Types `typed` at the terminal `master` whose modes are `modes`. The
// terminal echoes typed keys a little later, on its own time; this waits for
// the echo (into `screen`), so that a program cannot turn echo off before it
// comes.
void TypeAhead(int master, const termios& modes, std::string_view typed, std::string* screen);

// Whether two sets of modes agree in all that the keyboard changes and
// gives back.
bool SameModes(const termios& a, const termios& b);

// Whether `t` reads single keys without echo.
bool IsKeyModes(const termios& t);

// Reads the terminal `master` into `screen` until no process is left in the
// process group `group`, for kPatienceMs at most, and then what it still
// holds. The group outlives the program it is named after when the program
// started helpers that keep the terminal: Wine's console host, which puts
// back the terminal's modes as it ends.
void ReadUntilGroupEnds(int master, pid_t group, std::string* screen);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_PTY_SCREEN_H_
