// The workers of a parallel search: the threads that take the published
// slots in walk order, and how they sleep while there are none.
#ifndef KOTOSAGU_SEARCH_SCAN_WORKERS_H_
#define KOTOSAGU_SEARCH_SCAN_WORKERS_H_

#include <atomic>
#include <cstdint>
#include <functional>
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

  // Starts up to `count` threads, the i-th running `work(i)`: as many as the
  // host gives. Returns how many run.
  int Start(int count, const std::function<void(int worker)>& work);
  void Join();

  // For a worker: takes the oldest published slot no worker has taken yet.
  // False once the search is stopped, once the walk is finished and every
  // slot is taken, and for every worker but the first once files are opened
  // one at a time (there are descriptors for one; the others would only wait).
  bool Claim(int worker, std::uint64_t* index);

  // For the walk: `added` slots are published; wakes as many sleeping
  // workers, less those awake and looking already.
  void WakeFor(std::uint64_t added);
  // Wakes every worker that sleeps, to look at the progress again.
  void Wake() { wake_.Wake(); }

 private:
  const ScanProgress& progress_;
  const DescriptorBudget& descriptors_;
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> next_take_{0};  // the next slot for a worker
  std::atomic<int> looking_{0};              // workers awake in Claim
  WakeUp wake_;                              // workers wait for slots
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SCAN_WORKERS_H_
