#include "search/poll_replay.h"

namespace kotosagu {

PollReplay::PollReplay(ScanProgress& progress, const ScanSlots& slots)
    : counter_(progress, slots) {}

bool PollReplay::Counter::Poll(unsigned char*) {
  ++polls;
  // With nothing held back, every poll so far comes before whatever the
  // walk fills next, and the writer may make it now. (`published` is the
  // walk's own store: no order to keep with other threads.)
  if (slots_.filled() == progress_.published.load(std::memory_order_relaxed)) {
    progress_.published_polls.store(polls);
  }
  return false;
}

void PollReplay::Use(KeySource& keys, const std::function<WalkStep(unsigned char)>& on_key) {
  keys_ = &keys;
  on_key_ = &on_key;
}

bool PollReplay::PollUpTo(std::uint64_t target) {
  for (std::uint64_t done = made_.load(); done < target; made_ = ++done) {
    unsigned char key;
    if (keys_->Poll(&key) && (*on_key_)(key) == WalkStep::kStop) {
      made_ = done + 1;
      return false;
    }
  }
  return true;
}

}  // namespace kotosagu
