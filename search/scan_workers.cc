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
  // The walk may already look for more workers: it sees none allowed until
  // the first runs.
  std::lock_guard<std::mutex> lock(start_mutex_);
  work_ = work;
  const auto most = static_cast<std::size_t>(count > 0 ? count : 0);
  threads_.reserve(most);
  has_file_.assign(most + 1, 0);  // and the walk's thread
  if (count <= 0) return 0;
  try {
    threads_.emplace_back([this] { work_(0); });
  } catch (const std::system_error&) {
    return 0;
  }
  started_ = 1;
  allowed_ = count;
  return 1;
}

void ScanWorkers::Grow(std::uint64_t waiting, bool all_busy) {
  if (started_.load() >= allowed_.load() || (all_busy && busy_.load() < started_.load()) ||
      next_take_.load() + waiting > progress_.published.load() || descriptors_.one_at_a_time()) {
    return;
  }
  std::lock_guard<std::mutex> lock(start_mutex_);
  const int i = started_.load();
  if (joining_ || i >= allowed_ || progress_.stopped.load()) return;
  try {
    threads_.emplace_back([this, i] { work_(i); });
  } catch (const std::system_error&) {
    allowed_ = i;  // as many as the host gives
    return;
  }
  started_ = i + 1;
}

void ScanWorkers::Join() {
  {
    std::lock_guard<std::mutex> lock(start_mutex_);
    joining_ = true;
  }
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
  char& has_file = has_file_[static_cast<std::size_t>(worker)];
  // A worker back from a file looks a while for the next before it sleeps,
  // as the walk may be handing over files steadily; one that has had none
  // yet sleeps at once, until there is one.
  bool spins = has_file != 0;
  if (has_file) {
    has_file = 0;
    --busy_;
  }
  auto left_out = [&] { return worker != 0 && descriptors_.one_at_a_time(); };
  auto spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  for (unsigned turn = 0;; ++turn) {
    if (progress_.stopped.load() || left_out()) return false;
    std::uint64_t next = next_take_.load();
    if (next < progress_.published.load()) {
      if (next_take_.compare_exchange_weak(next, next + 1)) {
        *index = next;
        has_file = 1;
        ++busy_;
        // More waiting and no other worker awake to take them: this one
        // wakes the next, so that the walk wakes one at most.
        if (next + 1 < progress_.published.load() && looking_.load() == 1) wake_.WakeSome(1);
        Grow(kWaitingToGrow, false);
        return true;
      }
      continue;
    }
    if (progress_.walk_finished.load() && next_take_.load() >= progress_.published.load()) {
      return false;
    }
    if (spins && (turn % 16 != 15 || std::chrono::steady_clock::now() < spin_until)) {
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
    spins = true;
    spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  }
}

bool ScanWorkers::TakeForWalk(std::uint64_t end, std::uint64_t* index) {
  for (std::uint64_t next = next_take_.load(); next < end;) {
    if (next_take_.compare_exchange_weak(next, next + 1)) {
      *index = next;
      return true;
    }
  }
  return false;
}

void ScanWorkers::WakeFor(std::uint64_t added) {
  // Where the walk is slower than the scans, it hands over a file or two at
  // a time, which a worker still awake takes without a system call. Where
  // none is awake, the walk wakes one, and each worker woken wakes the next
  // while slots wait (Claim): a wake-up is a system call, and the walk's
  // thread has none to spare.
  const std::uint64_t published = progress_.published.load();
  const std::uint64_t taken = next_take_.load();
  if (added > 0 && published > taken && looking_.load() == 0) wake_.WakeSome(1);
  Grow(kWaitingToGrow, false);
}

}  // namespace kotosagu
