// The descriptors of a parallel search: how many workers and open
// directories those free at the start allow, and, once descriptors run out,
// one open file at a time, the head's, as on one thread.
#ifndef KOTOSAGU_SEARCH_DESCRIPTOR_BUDGET_H_
#define KOTOSAGU_SEARCH_DESCRIPTOR_BUDGET_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "search/held_lines.h"
#include "search/scan_progress.h"
#include "search/scan_slots.h"
#include "walk/file_table.h"
#include "walk/host_file.h"
#include "walk/shared_descriptors.h"

namespace kotosagu {

class DescriptorBudget {
 public:
  // How many of `asked` workers the descriptors free now and the address
  // space allow; 1 or less: the walk scans for itself.
  static int WorkersAllowed(int asked);
  // How many directories the files in flight may keep open with `workers`
  // workers: half the free descriptors that the walk, the head and the
  // workers leave.
  static size_t DirectoriesAllowed(int workers);

  // `one_at_a_time`: descriptors are few from the start. `keep_to_one` is
  // called when a worker finds them few, `wake_walk` when it asks the walk
  // for its spare levels, `give_back_later(head)` when the worker of the
  // head at `head` wants back what the files after it hold (it lets go of
  // their directories, and wakes the workers that wait with one open), and
  // `before_open(index)` (for tests, when given) before a worker opens the
  // file at `index` in walk order. `held` tells which workers wait for the
  // writer with their file open.
  DescriptorBudget(bool one_at_a_time, const ScanProgress& progress, const HeldLines& held,
                   std::function<void()> keep_to_one, std::function<void()> wake_walk,
                   std::function<void(std::uint64_t head)> give_back_later,
                   std::function<void(std::uint64_t index)> before_open);

  // Whether files are opened one at a time, the head's, now.
  bool one_at_a_time() const { return one_at_a_time_.load(); }

  // For the walk's thread. A file is handed over; it counts until Done.
  void Handed() {
    handed_.store(handed_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  // From now on one open file at a time.
  void KeepToOne() { one_at_a_time_ = true; }
  // Waits until every file handed over is done with, closing the walk's
  // spare levels whenever a worker asks for them meanwhile. False when
  // there was nothing to wait for.
  bool WaitUntilAllDone();
  void SetSpareLevels(SpareLevels* levels) { spare_levels_ = levels; }
  // Whether a worker asks for the walk's spare levels, and closing them for
  // it: the walk does so wherever it waits, and before each file it adds.
  bool LevelsWanted() const { return levels_wanted_.load(); }
  void CloseSpareLevels();

  // For a worker, or the walk's thread (`on_walk`) where it scans a file
  // itself: opens the file of `slot`, at `index` in walk order, as `file`
  // through the thread's `table`;
  // once descriptors are few, only at the head, when no other file is open
  // but those whose workers wait for the head. Out of descriptors, it waits
  // for some to come back, and fails only when none can. False with the
  // reason in slot.error (0 for a file that is gone) when it cannot be
  // opened. Either way, Done follows.
  bool Open(ScanSlot& slot, std::uint64_t index, HostFile* file, FileTable& table,
            bool on_walk = false);
  void Done();

  // For a worker with a file open that is not the head: whether the head's
  // worker, out of descriptors, wants it back. The worker then closes it,
  // drops what it found (HeldLines::Drop), says so (GaveBack), and opens it
  // again (Open) once it is the head.
  bool GiveBackWanted() const { return giving_back_.load(); }
  void GaveBack();

  // The head moved, or a file is done: with one file at a time, the next
  // may be opened.
  void Notify();

  // Wakes whoever waits here, to look at the progress again.
  void Wake();

 private:
  // Whether the worker of the file at `index` may open it while files are
  // opened one at a time. Under mutex_.
  bool MayOpen(std::uint64_t index) const;
  // Waits, with `lock` held on mutex_, until `ready()` holds or the search
  // is stopped; on the walk's thread (`on_walk`) closing its spare levels
  // whenever a worker asks for them meanwhile.
  template <typename Ready>
  void WaitFor(std::unique_lock<std::mutex>& lock, bool on_walk, Ready ready);

  const ScanProgress& progress_;
  const HeldLines& held_;
  const std::function<void()> keep_to_one_;
  const std::function<void()> wake_walk_;
  const std::function<void(std::uint64_t head)> give_back_later_;
  const std::function<void(std::uint64_t index)> before_open_;
  SpareLevels* spare_levels_ = nullptr;  // the walk's, for its thread only

  // Read for every file, written seldom: on a line of their own.
  alignas(64) std::atomic<bool> one_at_a_time_{false};
  std::atomic<bool> levels_wanted_{false};  // a worker asks the walk to close its spare levels
  std::atomic<bool> giving_back_{false};    // the head's worker wants back what later files hold
  // Files handed over, counted by the walk alone, on a line of its own: no
  // locked instruction for each file on a line the workers write.
  alignas(64) std::atomic<std::uint64_t> handed_{0};
  // By the workers, for every file: the files they hold open, those done
  // with, and every time descriptors come back (a file done, spare levels
  // closed, a file given back).
  alignas(64) std::atomic<int> open_files_{0};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> given_back_{0};
  alignas(64) std::mutex mutex_;
  std::condition_variable turn_;

  std::uint64_t unfinished() const { return handed_.load() - done_.load(); }
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_DESCRIPTOR_BUDGET_H_
