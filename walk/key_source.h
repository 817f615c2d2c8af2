// Where a walk's keys come from: the keyboard for a search on the console, a
// script of keys in tests.
#ifndef KOTOSAGU_WALK_KEY_SOURCE_H_
#define KOTOSAGU_WALK_KEY_SOURCE_H_

#include <functional>

namespace kotosagu {

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Takes one waiting key byte into `key` without waiting. False when no
  // key is waiting.
  virtual bool Poll(unsigned char* key) = 0;

  // Called now and then on the thread that made the source while others
  // poll it: a source on a terminal takes single keys again if the process
  // came back to the foreground unasked. Does nothing by default.
  virtual void FollowTerminal() {}

  // Runs `start`, which starts threads that may poll this source, so that
  // they leave its signals to the thread that made it. By default just runs
  // it.
  virtual void StartThreads(const std::function<void()>& start) { start(); }
};

// A source that never has a key.
class NoKeys : public KeySource {
 public:
  bool Poll(unsigned char*) override { return false; }
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_KEY_SOURCE_H_
