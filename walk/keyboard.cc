#include "walk/keyboard.h"

#include <cstdlib>

#include "walk/keyboard_host.h"

namespace kotosagu {
namespace {

bool started = false;  // a Keyboard lives

// A process that ends while a keyboard lives still gives the terminal back.
void RestoreAtExit() {
  if (started) RestoreHostKeys();
}

}  // namespace

Keyboard::Keyboard() : owner_(!started) {
  if (!owner_) return;
  static const bool exit_hook = std::atexit(RestoreAtExit) == 0;
  (void)exit_hook;
  started = true;
  StartHostKeys();
}

Keyboard::~Keyboard() {
  if (!owner_) return;
  RestoreHostKeys();
  started = false;
}

bool Keyboard::Poll(unsigned char* key) { return owner_ && PollHostKeys(key); }

void Keyboard::FollowTerminal() {
  if (owner_) FollowHostTerminal();
}

void Keyboard::StartThreads(const std::function<void()>& start) {
  StartThreadsAwayFromHostKeys(start);
}

}  // namespace kotosagu
