// The workers of a parallel search: the threads that take the published
// slots in walk order, and how they sleep while there are none. They start
// as work comes: one at first, and another where many slots wait, or one
// waits while every worker is busy and one of them with a large file; so
// that a search starts no more threads than its files keep busy.
#ifndef KOTOSAGU_SEARCH_SCAN_WORKERS_H_
#define KOTOSAGU_SEARCH_SCAN_WORKERS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "search/descriptor_budget.h"
#include "search/scan_progress.h"
#include "search/wake_up.h"

namespace kotosagu {

class ScanWorkers {
 public:
  ScanWorkers(const ScanProgress& progress, const DescriptorBudget& descriptors);
  // Waits for every thread started; they must have been stopped.
  ~ScanWorkers() { Join(); }

  // Allows up to `count` threads, the i-th running `work(i)`, and starts
  // the first. Returns how many run: 0 where the host gives none.
  int Start(int count, const std::function<void(int worker)>& work);
  // Waits for every thread started; no more start once it is called.
  void Join();

  // The worker number the walk's thread takes once the walk is over, to
  // scan beside the workers: the one after theirs.
  int walk_worker() const { return static_cast<int>(has_file_.size()) - 1; }

  // For a worker: takes the oldest published slot no worker has taken yet.
  // False once the search is stopped, once the walk is finished and every
  // slot is taken, and for every worker but the first once files are opened
  // one at a time (there are descriptors for one; the others would only wait).
  bool Claim(int worker, std::uint64_t* index);

  // For the walk's thread, where it scans files itself: takes the oldest
  // slot below `end` (published or not) that no worker has taken yet.
  // False when there is none.
  bool TakeForWalk(std::uint64_t end, std::uint64_t* index);

  // For the walk: `added` slots are published; wakes a sleeping worker
  // where none is awake and looking, which wakes the next while slots wait,
  // and starts one more worker where many wait and none is free for them.
  void WakeFor(std::uint64_t added);
  // For a worker well into a large file: starts one more where any slot
  // waits and no worker is free for it.
  void GrowBehindLargeFile() { Grow(1, true); }

  // Slots waiting for a worker that make another start: a few small files
  // are scanned sooner than a thread starts.
  static constexpr std::uint64_t kWaitingToGrow = 8;
  // Wakes every worker that sleeps, to look at the progress again.
  void Wake() { wake_.Wake(); }

 private:
  // Starts another worker where at least `waiting` published slots wait,
  // fewer than allowed run, and, where `all_busy` asks for it, every one
  // started is busy with a file.
  void Grow(std::uint64_t waiting, bool all_busy);

  const ScanProgress& progress_;
  const DescriptorBudget& descriptors_;
  std::function<void(int worker)> work_;
  std::atomic<int> allowed_{0};
  std::mutex start_mutex_;            // guards threads_ and joining_
  std::vector<std::thread> threads_;  // never more than allowed_: no reallocation
  bool joining_ = false;
  std::atomic<int> started_{0};
  std::atomic<int> busy_{0};                 // workers with a file: claimed, not yet back in Claim
  std::vector<char> has_file_;               // for each worker, its own: whether it counts in busy_
  std::atomic<std::uint64_t> next_take_{0};  // the next slot for a worker
  std::atomic<int> looking_{0};              // workers awake in Claim
  WakeUp wake_;                              // workers wait for slots
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SCAN_WORKERS_H_
