// The host's side of the keyboard, behind walk/keyboard.h: one
// implementation per host (keyboard_posix.cc, keyboard_win32.cc), used only
// by keyboard.cc.
#ifndef KOTOSAGU_WALK_KEYBOARD_HOST_H_
#define KOTOSAGU_WALK_KEYBOARD_HOST_H_

#include <functional>

namespace kotosagu {

// Starts taking keys from standard input, as Keyboard describes. Does
// nothing when already started.
void StartHostKeys();

// Takes one waiting key byte into `key` without waiting. False when none is
// waiting, when input has ended or cannot be read, when the process is in
// the background, and when the keys are not started.
bool PollHostKeys(unsigned char* key);

// Gives the terminal (or console) back as StartHostKeys found it and forgets
// any keys read ahead. Does nothing when the keys are not started.
void RestoreHostKeys();

// Takes single keys again if the process has come back to the foreground
// without being told (see Keyboard::FollowTerminal). On the thread that
// started them.
void FollowHostTerminal();

// Runs `start`, which starts threads, with the signals the keys take held
// back on this thread, so that the threads started leave them to it.
void StartThreadsAwayFromHostKeys(const std::function<void()>& start);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_KEYBOARD_HOST_H_
