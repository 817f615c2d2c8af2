// The keyboard on POSIX systems.
//
// A terminal in the foreground reads single keys without echo (the signal
// keys keep working) and gets its modes back at exit, on the signals that end
// a process, and while the process is stopped. A process in the background
// leaves the terminal alone and takes no keys from it. Any other standard
// input gives its bytes as keys, read ahead in blocks after a poll that says
// they are there, so a pipe never blocks the walk.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "walk/keyboard.h"
#include "walk/keyboard_host.h"

namespace kotosagu {
namespace {

enum class Input { kNone, kTerminal, kStream };

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct KeyboardState {
  bool started = false;
  Input source = Input::kNone;
  bool ended = false;  // the stream has no more bytes
  unsigned char buffer[4096];
  size_t begin = 0;
  size_t end = 0;
  struct sigaction old_ending[4];
  struct sigaction old_stop;
  struct sigaction old_continue;
};

KeyboardState keyboard;

// Written outside signal handlers only while those are blocked or not yet
// installed, and only on the keyboard's own thread, where the handlers run
// too (other threads are started with them blocked); the flags are atomic
// because a search on many threads polls from any of them.
struct termios saved_modes;
struct termios key_modes;
std::atomic<int> modes_saved{0};
std::atomic<int> modes_changed{0};
std::atomic<int> watching_terminal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers use these flags");

// The thread that started the keys.
pthread_t owner;

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Sets the terminal's modes with SIGTTOU held back, so that a process sent
// to the background between the check and the call is not stopped by it.
// Safe in a signal handler.
void SetModes(const struct termios& modes) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Gives the terminal its modes back if they were changed and the process is
// in the foreground. Safe in a signal handler.
void PutModesBack() {
  if (modes_changed && InForeground()) {
    SetModes(saved_modes);
    modes_changed = 0;
  }
}

// Switches a foreground terminal to single keys without echo. Safe in a
// signal handler.
void TakeKeys() {
  if (!watching_terminal || !InForeground()) return;
  if (!modes_saved) {
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
    key_modes = saved_modes;
    key_modes.c_lflag &= ~(ICANON | ECHO);
    key_modes.c_cc[VMIN] = 0;
    key_modes.c_cc[VTIME] = 0;
    modes_saved = 1;
  }
  SetModes(key_modes);
  modes_changed = 1;
}

// Restores the terminal, then lets the signal take its default course.
void OnEndingSignal(int sig) {
  PutModesBack();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Restores the terminal while stopped; SIGCONT takes the keys back.
void OnStopSignal(int) {
  int saved_errno = errno;
  PutModesBack();
  struct sigaction ours, dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued, or never stopped (a process group without a parent in its
  // session ignores the stop): take the keys again.
  TakeKeys();
  errno = saved_errno;
}

void OnContinueSignal(int) {
  int saved_errno = errno;
  TakeKeys();
  errno = saved_errno;
}

// Installs `handler` for `sig` unless the signal was ignored when the
// keyboard started, and keeps the previous action in `old`.
void Catch(int sig, void (*handler)(int), struct sigaction* old) {
  sigaction(sig, nullptr, old);
  if (old->sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

void BlockKeyboardSignals(sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

// A process brought to the foreground by a shell that sends no SIGCONT (a
// job that was running in the background) takes single keys from then on.
void TakeKeysIfBack() {
  if (keyboard.source != Input::kTerminal || modes_changed || !watching_terminal) return;
  if (!InForeground()) return;
  sigset_t old;
  BlockKeyboardSignals(&old);
  TakeKeys();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void StartHostKeys() {
  if (keyboard.started) return;
  keyboard.started = true;
  owner = pthread_self();
  keyboard.ended = false;
  keyboard.begin = keyboard.end = 0;
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) {
    keyboard.source = Input::kNone;
  } else if (isatty(STDIN_FILENO)) {
    keyboard.source = Input::kTerminal;
    sigset_t old;
    BlockKeyboardSignals(&old);
    for (size_t i = 0; i < 4; ++i) {
      Catch(kEndingSignals[i], OnEndingSignal, &keyboard.old_ending[i]);
    }
    Catch(SIGTSTP, OnStopSignal, &keyboard.old_stop);
    Catch(SIGCONT, OnContinueSignal, &keyboard.old_continue);
    modes_saved = 0;
    watching_terminal = 1;
    TakeKeys();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  } else {
    keyboard.source = Input::kStream;
  }
}

bool PollHostKeys(unsigned char* key) {
  if (!keyboard.started) return false;
  if (keyboard.source == Input::kTerminal) {
    if (pthread_equal(owner, pthread_self())) TakeKeysIfBack();
    if (!modes_changed) return false;
    pollfd fds = {STDIN_FILENO, POLLIN, 0};
    // Only a process in the foreground may read: a read from the background
    // would stop it.
    return poll(&fds, 1, 0) > 0 && (fds.revents & POLLIN) && InForeground() &&
           read(STDIN_FILENO, key, 1) == 1;
  }
  if (keyboard.source != Input::kStream) return false;
  if (keyboard.begin == keyboard.end) {
    if (keyboard.ended) return false;
    pollfd fds = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&fds, 1, 0);
    if (ready < 0) {
      if (errno != EINTR && errno != EAGAIN) keyboard.ended = true;
      return false;
    }
    if (ready == 0) return false;
    if (fds.revents & POLLNVAL) {
      keyboard.ended = true;
      return false;
    }
    ssize_t n = read(STDIN_FILENO, keyboard.buffer, sizeof keyboard.buffer);
    if (n <= 0) {
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) keyboard.ended = true;
      return false;
    }
    keyboard.begin = 0;
    keyboard.end = static_cast<size_t>(n);
  }
  *key = keyboard.buffer[keyboard.begin++];
  return true;
}

void RestoreHostKeys() {
  if (!keyboard.started) return;
  if (keyboard.source == Input::kTerminal) {
    sigset_t old;
    BlockKeyboardSignals(&old);
    watching_terminal = 0;
    PutModesBack();
    modes_changed = 0;
    for (size_t i = 0; i < 4; ++i) {
      if (keyboard.old_ending[i].sa_handler != SIG_IGN) {
        sigaction(kEndingSignals[i], &keyboard.old_ending[i], nullptr);
      }
    }
    if (keyboard.old_stop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &keyboard.old_stop, nullptr);
    if (keyboard.old_continue.sa_handler != SIG_IGN) {
      sigaction(SIGCONT, &keyboard.old_continue, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  keyboard.source = Input::kNone;
  keyboard.begin = keyboard.end = 0;
  keyboard.started = false;
}

void FollowHostTerminal() {
  if (keyboard.started) TakeKeysIfBack();
}

void StartThreadsAwayFromHostKeys(const std::function<void()>& start) {
  sigset_t old;
  BlockKeyboardSignals(&old);
  start();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace kotosagu
