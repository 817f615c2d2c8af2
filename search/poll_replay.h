// The walk's polls of the keys, replayed: the walk counts its polls, and the
// writer makes them on the keys at the same places of the output, so that a
// key stops a search on many threads where it stops one on a single thread.
#ifndef KOTOSAGU_SEARCH_POLL_REPLAY_H_
#define KOTOSAGU_SEARCH_POLL_REPLAY_H_

#include <atomic>
#include <cstdint>
#include <functional>

#include "search/scan_progress.h"
#include "search/scan_slots.h"
#include "walk/key_source.h"
#include "walk/tree_walker.h"

namespace kotosagu {

class PollReplay {
 public:
  PollReplay(ScanProgress& progress, const ScanSlots& slots);

  // For the walk's thread: the key source it polls, which counts the polls
  // and never has a key.
  KeySource& counter() { return counter_; }
  // The walk's polls so far.
  std::uint64_t walk_polls() const { return counter_.polls; }

  // For the writer: polls `keys` where the walk polled, handing each key to
  // `on_key`; both live longer than the search.
  void Use(KeySource& keys, const std::function<WalkStep(unsigned char)>& on_key);
  // Makes the walk's polls up to `target` on the keys. False when a key
  // stops the search.
  bool PollUpTo(std::uint64_t target);
  // The walk's polls made on the keys so far.
  std::uint64_t made() const { return made_.load(); }
  // For the thread that made the keys, now and then.
  void FollowTerminal() { keys_->FollowTerminal(); }

 private:
  class Counter : public KeySource {
   public:
    Counter(ScanProgress& progress, const ScanSlots& slots) : progress_(progress), slots_(slots) {}
    bool Poll(unsigned char*) override;
    std::uint64_t polls = 0;

   private:
    ScanProgress& progress_;
    const ScanSlots& slots_;
  };

  Counter counter_;
  KeySource* keys_ = nullptr;
  const std::function<WalkStep(unsigned char)>* on_key_ = nullptr;
  std::atomic<std::uint64_t> made_{0};
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_POLL_REPLAY_H_
