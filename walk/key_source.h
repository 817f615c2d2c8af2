// Where a walk's keys come from: the keyboard for a search on the console, a
// script of keys in tests.
#ifndef KOTOSAGU_WALK_KEY_SOURCE_H_
#define KOTOSAGU_WALK_KEY_SOURCE_H_

namespace kotosagu {

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Takes one waiting key byte into `key` without waiting. False when no
  // key is waiting.
  virtual bool Poll(unsigned char* key) = 0;

  // Called now and then, on the thread that made the source, while Poll is
  // called on others: lets a source with state of its own catch up. Does
  // nothing by default.
  virtual void Tend() {}
};

// A source that never has a key.
class NoKeys : public KeySource {
 public:
  bool Poll(unsigned char*) override { return false; }
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_KEY_SOURCE_H_
