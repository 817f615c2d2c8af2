// The descriptors of a parallel search: how many workers and open
// directories the host's limits allow, and, once descriptors run
// out, one open file at a time, the head's, as on one thread.
#ifndef KOTOSAGU_SEARCH_DESCRIPTOR_BUDGET_H_
#define KOTOSAGU_SEARCH_DESCRIPTOR_BUDGET_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "search/scan_progress.h"
#include "search/scan_slots.h"
#include "walk/host_file.h"
#include "walk/shared_descriptors.h"

namespace kotosagu {

class DescriptorBudget {
 public:
  // How many of `asked` workers the host's limits on open files and address
  // space allow; 1 or less: the walk scans for itself.
  static int WorkersAllowed(int asked);
  // How many directories the files in flight may keep open with `workers`
  // workers: half the descriptors that the walk and the workers leave.
  static size_t DirectoriesAllowed(int workers);

  // `one_at_a_time`: descriptors are few from the start. `keep_to_one` is
  // called when a worker finds them few, and `before_open(index)` (for
  // tests, when given) before a worker opens the file at `index` in walk
  // order.
  DescriptorBudget(bool one_at_a_time, const ScanProgress& progress,
                   std::function<void()> keep_to_one,
                   std::function<void(std::uint64_t index)> before_open);

  // Whether files are opened one at a time, the head's, now.
  bool one_at_a_time() const { return one_at_a_time_.load(); }

  // For the walk's thread. A file is handed over; it counts until Done.
  void Handed() { ++unfinished_; }
  // From now on one open file at a time.
  void KeepToOne() { one_at_a_time_ = true; }
  // Waits until every file handed over is done with, closing the walk's
  // spare levels whenever a worker asks for them meanwhile. False when
  // there was nothing to wait for.
  bool WaitUntilAllDone();
  void SetSpareLevels(SpareLevels* levels) { spare_levels_ = levels; }

  // For a worker: opens the file of `slot`, at `index` in walk order, as
  // `file`; once descriptors are few, only when it is the head and no other
  // file is open. False with the reason in slot.error (0 for a file that is
  // gone) when it cannot be opened. Either way, Done follows.
  bool Open(ScanSlot& slot, std::uint64_t index, HostFile* file);
  void Done();

  // The head moved, or a file is done: with one file at a time, the next
  // may be opened.
  void Notify();

  // Wakes whoever waits here, to look at the progress again.
  void Wake();

 private:
  const ScanProgress& progress_;
  const std::function<void()> keep_to_one_;
  const std::function<void(std::uint64_t index)> before_open_;
  SpareLevels* spare_levels_ = nullptr;  // the walk's, for its thread only

  std::atomic<bool> one_at_a_time_{false};
  std::atomic<int> open_files_{0};            // files the workers hold open
  std::atomic<std::uint64_t> unfinished_{0};  // files handed over, not yet done with
  std::mutex mutex_;
  std::condition_variable turn_;
  bool levels_wanted_ = false;  // under mutex_: a worker asks the walk to close its spare levels
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_DESCRIPTOR_BUDGET_H_
