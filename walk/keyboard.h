// The keyboard: keys typed while a search runs, taken from standard input.
// One implementation per host (keyboard_posix.cc, keyboard_win32.cc).
#ifndef KOTOSAGU_WALK_KEYBOARD_H_
#define KOTOSAGU_WALK_KEYBOARD_H_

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
  // and when the process is in the background.
  bool Poll(unsigned char* key) override;

 private:
  bool owner_;  // this keyboard started the host's and gives it back
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_KEYBOARD_H_
