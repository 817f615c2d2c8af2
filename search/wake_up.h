// Sleeping until another thread has news, without a system call on the
// other thread's side when nobody sleeps.
#ifndef KOTOSAGU_SEARCH_WAKE_UP_H_
#define KOTOSAGU_SEARCH_WAKE_UP_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace kotosagu {

// The longest any side of a parallel search sleeps before it looks again by
// itself, whether or not it was woken.
inline constexpr std::chrono::milliseconds kLongestSleep{20};

// The threads that sleep here until their condition holds, are woken, or a
// while has passed. The news that makes a condition hold must be stored
// with sequentially consistent order (the default of std::atomic) before
// Wake is called, and the condition must read it the same way: then a wake
// is never lost, and Wake costs one load when nobody sleeps.
class WakeUp {
 public:
  // Returns once `ready()` holds, or after `longest` at most.
  template <typename Ready, typename Duration>
  void Sleep(Ready ready, Duration longest) {
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    cv_.wait_for(lock, longest, ready);
    sleepers_.fetch_sub(1);
  }

  // Wakes every sleeper, to look at its condition again.
  void Wake() { WakeSome(std::numeric_limits<int>::max()); }

  // Wakes `count` sleepers at most, for news that no more than `count` of
  // them can act on: the others sleep on, instead of all waking to find
  // the news taken.
  void WakeSome(int count) {
    int sleepers = sleepers_.load();
    if (sleepers == 0 || count <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count >= sleepers) {
      cv_.notify_all();
      return;
    }
    for (int i = 0; i < count; ++i) cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<int> sleepers_{0};
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_WAKE_UP_H_
