// The keyboard: keys typed while a search runs, taken from standard input.
// One implementation per host (keyboard_posix.cc, keyboard_win32.cc).
#ifndef KOTOSAGU_WALK_KEYBOARD_H_
#define KOTOSAGU_WALK_KEYBOARD_H_

#include <functional>

#include "walk/key_source.h"

namespace kotosagu {

// Takes keys from standard input for as long as it lives. A terminal (a
// console on Windows) in the foreground is switched to single keys without
// echo, and given back as it was found when the keyboard is destroyed, at
// exit, and on the signals that end or stop the process; redirected input
// gives its bytes, without ever waiting for them. The keyboard is one per
// process: a second one made while the first lives takes no keys.
class Keyboard : public KeySource {
 public:
  Keyboard();
  ~Keyboard() override;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // False when no key is waiting, when input has ended or cannot be read,
  // and when the process is in the background. On the keyboard's own
  // thread it first follows the terminal, as FollowTerminal does; any
  // thread may poll.
  bool Poll(unsigned char* key) override;

  // A terminal's process brought to the foreground while it runs (a shell's
  // fg sends no SIGCONT to a job that was never stopped) is noticed here,
  // and single keys are taken from then on. For the keyboard's own thread.
  void FollowTerminal() override;

  // Starts the threads with the signals the keyboard takes held back, so
  // that its state changes on its own thread only.
  void StartThreads(const std::function<void()>& start) override;

 private:
  bool owner_;  // this keyboard started the host's and gives it back
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_KEYBOARD_H_
