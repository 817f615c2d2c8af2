/*
 * Opens a pseudo-terminal's master side, types at it, gathers its output and compares its modes.
 * The longer waits go through ReadUntil, which alternates the caller's condition with one short
 * read, so a program is not held up by a full terminal meanwhile. Output is appended to the
 * caller's string, never cleared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "testing/pty_screen.h"

namespace kotosagu::testing {

std::string OpenPty(int* master) {
  *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // On failure `master` may still hold an open descriptor, which is left to the caller to close.
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return std::string();
  }
  return ptsname(*master);
}

bool Readable(int fd, int wait_ms) {
  // poll skips a negative descriptor and sleeps out `wait_ms`, which is how a reader with `master`
  // -1 only waits.
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, wait_ms) > 0;
}

bool ScreenReader::ReadOnce(int wait_ms) {
  if (!Readable(master_, wait_ms)) return false;
  char buf[65536];
  ssize_t r = read(master_, buf, sizeof buf);
  if (r <= 0) return false;
  screen_->append(buf, static_cast<size_t>(r));
  return true;
}

bool ScreenReader::ReadUntil(const std::function<bool()>& done, int wait_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ReadOnce(wait_ms);
  }
  return true;
}

void ScreenReader::Drain() {
  while (ReadOnce(0)) {
  }
}

void TypeAhead(int master, const termios& modes, std::string_view typed, std::string* screen) {
  if (typed.empty()) return;
  if (write(master, typed.data(), typed.size()) < 0) {
    ADD_FAILURE() << "cannot type: " << std::strerror(errno);
  }
  if (!(modes.c_lflag & ECHO)) return;
  size_t before = screen->size();
  ScreenReader(master, screen).ReadUntil([&] { return screen->size() - before >= typed.size(); });
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool IsKeyModes(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

void ReadUntilGroupEnds(int master, pid_t group, std::string* screen) {
  ScreenReader reader(master, screen);
  // Signal 0 sends nothing and only asks whether the group exists. EPERM would mean it does, so
  // ESRCH alone ends the wait. An unreaped program still counts as a member, so it must be waited
  // for before this call.
  reader.ReadUntil([&] { return kill(-group, 0) != 0 && errno == ESRCH; });
  reader.Drain();
}

}  // namespace kotosagu::testing
