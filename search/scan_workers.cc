#include "search/scan_workers.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace kotosagu {
namespace {

// How long a worker without a slot keeps looking before it sleeps; a walk
// that hands over files steadily then never has to wake it.
constexpr std::chrono::microseconds kWorkerSpin{100};

}  // namespace

ScanWorkers::ScanWorkers(const ScanProgress& progress, const DescriptorBudget& descriptors)
    : progress_(progress), descriptors_(descriptors) {}

int ScanWorkers::Start(int count, const std::function<void(int worker)>& work) {
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([work, i] { work(i); });
    } catch (const std::system_error&) {
      break;  // as many as the host gives
    }
  }
  return static_cast<int>(threads_.size());
}

void ScanWorkers::Join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

bool ScanWorkers::Claim(int worker, std::uint64_t* index) {
  // Counted in `looking_` while awake here, so that the walk wakes no one
  // for a slot that a worker already looking will take.
  struct Looking {
    explicit Looking(std::atomic<int>& count) : count(count) { ++count; }
    ~Looking() { --count; }
    std::atomic<int>& count;
  } looking(looking_);
  auto left_out = [&] { return worker != 0 && descriptors_.one_at_a_time(); };
  auto spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  for (unsigned turn = 0;; ++turn) {
    if (progress_.stopped.load() || left_out()) return false;
    std::uint64_t next = next_take_.load();
    if (next < progress_.published.load()) {
      if (next_take_.compare_exchange_weak(next, next + 1)) {
        *index = next;
        return true;
      }
      continue;
    }
    if (progress_.walk_finished.load() && next_take_.load() >= progress_.published.load()) {
      return false;
    }
    if (turn % 16 != 15 || std::chrono::steady_clock::now() < spin_until) {
      std::this_thread::yield();
      continue;
    }
    // Not looking while asleep. The walk stores what it publishes before it
    // counts the workers looking, and this worker stops looking before it
    // checks for slots once more and sleeps: so either the walk wakes it,
    // or it sees the slots.
    --looking_;
    wake_.Sleep(
        [&] {
          return progress_.stopped.load() || progress_.walk_finished.load() ||
                 next_take_.load() < progress_.published.load() || left_out();
        },
        kLongestSleep);
    ++looking_;
    spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  }
}

void ScanWorkers::WakeFor(std::uint64_t added) {
  // Where the walk is slower than the scans, it hands over a file or two at
  // a time, which a worker still awake takes without a system call.
  wake_.WakeSome(static_cast<int>(std::min<std::uint64_t>(added, 1024)) - looking_.load());
}

}  // namespace kotosagu
