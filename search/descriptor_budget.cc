#include "search/descriptor_budget.h"

#include <algorithm>
#include <utility>

#include "search/wake_up.h"
#include "walk/host_error.h"
#include "walk/host_limits.h"

namespace kotosagu {
namespace {

// Each worker may hold a file open and a directory for the next, besides
// what is kept for the few dozen levels the walk holds and for the head (its
// file and its directory); and each takes address space for its stack and
// its allocator's reserve, besides what one thread needs. Where the free
// descriptors or the limits allow no more, fewer workers run, or none, and
// the walk scans for itself: the same results, and memory running out where
// one thread's would.
constexpr std::uint64_t kWalkDescriptors = 40;
constexpr std::uint64_t kHeadDescriptors = 2;
constexpr std::uint64_t kKept = kWalkDescriptors + kHeadDescriptors;
constexpr std::uint64_t kOneThreadSpace = 512ull << 20;
constexpr std::uint64_t kWorkerSpace = 80ull << 20;

}  // namespace

int DescriptorBudget::WorkersAllowed(int asked) {
  std::uint64_t files = FreeDescriptors();
  std::uint64_t space = AddressSpaceLimit();
  std::uint64_t allowed = files > kKept ? (files - kKept) / 2 : 0;
  if (space != UINT64_MAX) {
    allowed =
        std::min(allowed, space > kOneThreadSpace ? (space - kOneThreadSpace) / kWorkerSpace : 0);
  }
  return static_cast<int>(std::min<std::uint64_t>(allowed, static_cast<std::uint64_t>(asked)));
}

// No more than half, so that the workers do not run out of descriptors
// where the walk outruns the scans in a tree of many directories.
size_t DescriptorBudget::DirectoriesAllowed(int workers) {
  const std::uint64_t files = FreeDescriptors();
  const std::uint64_t used = kKept + static_cast<std::uint64_t>(workers);
  const std::uint64_t allowed = files > used ? (files - used) / 2 : 0;
  return static_cast<size_t>(std::clamp<std::uint64_t>(allowed, 1, SIZE_MAX));
}

DescriptorBudget::DescriptorBudget(bool one_at_a_time, const ScanProgress& progress,
                                   const HeldLines& held, std::function<void()> keep_to_one,
                                   std::function<void()> wake_walk,
                                   std::function<void(std::uint64_t head)> give_back_later,
                                   std::function<void(std::uint64_t index)> before_open)
    : progress_(progress),
      held_(held),
      keep_to_one_(std::move(keep_to_one)),
      wake_walk_(std::move(wake_walk)),
      give_back_later_(std::move(give_back_later)),
      before_open_(std::move(before_open)),
      one_at_a_time_(one_at_a_time) {}

bool DescriptorBudget::WaitUntilAllDone() {
  bool waited = unfinished() > 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!progress_.stopped.load() && unfinished() != 0) {
    if (levels_wanted_.load()) {
      lock.unlock();
      CloseSpareLevels();
      lock.lock();
      continue;
    }
    turn_.wait_for(lock, kLongestSleep);
  }
  return waited;
}

void DescriptorBudget::CloseSpareLevels() {
  if (!levels_wanted_.load()) return;
  CloseLeftDescriptors();
  bool closed = spare_levels_ != nullptr && spare_levels_->Close();
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed) ++given_back_;
  levels_wanted_ = false;
  turn_.notify_all();
}

// The other files open then are those whose workers wait for the writer,
// which writes no more before the head is done: they give nothing back
// until this one is opened.
bool DescriptorBudget::MayOpen(std::uint64_t index) const {
  return progress_.IsHead(index) && open_files_.load() == held_.waiting();
}

template <typename Ready>
void DescriptorBudget::WaitFor(std::unique_lock<std::mutex>& lock, bool on_walk, Ready ready) {
  while (!progress_.stopped.load() && !ready()) {
    if (on_walk && levels_wanted_.load()) {
      lock.unlock();
      CloseSpareLevels();
      lock.lock();
      continue;
    }
    turn_.wait_for(lock, kLongestSleep);
  }
}

bool DescriptorBudget::Open(ScanSlot& slot, std::uint64_t index, HostFile* file, FileTable& table,
                            bool on_walk) {
  if (one_at_a_time()) {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitFor(lock, on_walk, [&] { return MayOpen(index); });
  }
  ++open_files_;
  if (progress_.stopped.load()) return false;
  if (before_open_) before_open_(index);
  // From here on the slot's file is this worker's alone: no other lets go
  // of its directory.
  TakeFile(slot);
  if (table.Open(slot.file, file)) return true;
  if (!OutOfDescriptors(file->error())) {
    slot.error = file->error();
    return false;
  }
  // Out of descriptors: from now on one file at a time, and this one once
  // it is the head and everything the search holds for later work is given
  // back: the walk's spare levels, the directories kept open for the files
  // after it, and the files their workers have open, which they scan again
  // from their start once each is the head. Again each time descriptors
  // came back meanwhile, until none did.
  for (;;) {
    const std::uint64_t seen = given_back_.load();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      one_at_a_time_ = true;
      keep_to_one_();
      --open_files_;
      turn_.notify_all();
      WaitFor(lock, on_walk, [&] { return progress_.IsHead(index); });
      giving_back_ = true;
      if (!progress_.walk_finished.load()) {
        levels_wanted_ = true;
        if (on_walk) {
          // The walk is this thread: it closes them itself.
          lock.unlock();
          CloseSpareLevels();
          lock.lock();
        } else {
          wake_walk_();
          while (!progress_.stopped.load() && levels_wanted_.load() &&
                 !progress_.walk_finished.load()) {
            turn_.wait_for(lock, kLongestSleep);
          }
        }
      }
    }
    give_back_later_(index);
    {
      // Those let go of on threads with tables of their own are closed by
      // one of the process's table, the walk's or the output's.
      std::unique_lock<std::mutex> lock(mutex_);
      WaitFor(lock, on_walk, [&] { return open_files_.load() == 0 && !DescriptorsLeft(); });
      giving_back_ = false;
      ++open_files_;
    }
    if (progress_.stopped.load()) return false;
    if (table.Open(slot.file, file)) return true;
    if (!OutOfDescriptors(file->error()) || given_back_.load() == seen) break;
  }
  slot.error = file->error();
  return false;
}

void DescriptorBudget::GaveBack() {
  std::lock_guard<std::mutex> lock(mutex_);
  --open_files_;
  ++given_back_;
  turn_.notify_all();
}

void DescriptorBudget::Done() {
  --open_files_;
  ++done_;
  ++given_back_;
}

void DescriptorBudget::Notify() {
  if (!one_at_a_time()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  turn_.notify_all();
}

void DescriptorBudget::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  turn_.notify_all();
}

}  // namespace kotosagu
