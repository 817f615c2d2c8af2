#include "search/descriptor_budget.h"

#include <algorithm>
#include <utility>

#include "search/wake_up.h"
#include "walk/host_error.h"
#include "walk/host_limits.h"

namespace kotosagu {
namespace {

// Each worker may hold a file open and a directory for the next, besides
// the few dozen levels the walk keeps; and each takes address space for its
// stack and its allocator's reserve, besides what one thread needs. Where
// the limits allow no more, fewer workers run, or none, and the walk scans
// for itself: the same results, and memory running out where one thread's
// would.
constexpr std::uint64_t kWalkDescriptors = 40;
constexpr std::uint64_t kOneThreadSpace = 512ull << 20;
constexpr std::uint64_t kWorkerSpace = 80ull << 20;

}  // namespace

int DescriptorBudget::WorkersAllowed(int asked) {
  std::uint64_t files = OpenFileLimit();
  std::uint64_t space = AddressSpaceLimit();
  std::uint64_t allowed = files > kWalkDescriptors ? (files - kWalkDescriptors) / 2 : 0;
  if (space != UINT64_MAX) {
    allowed =
        std::min(allowed, space > kOneThreadSpace ? (space - kOneThreadSpace) / kWorkerSpace : 0);
  }
  return static_cast<int>(std::min<std::uint64_t>(allowed, static_cast<std::uint64_t>(asked)));
}

// No more than half, so that the workers do not run out of descriptors
// where the walk outruns the scans in a tree of many directories.
size_t DescriptorBudget::DirectoriesAllowed(int workers) {
  const std::uint64_t files = OpenFileLimit();
  const std::uint64_t used = kWalkDescriptors + static_cast<std::uint64_t>(workers);
  const std::uint64_t allowed = files > used ? (files - used) / 2 : 0;
  return static_cast<size_t>(std::clamp<std::uint64_t>(allowed, 1, SIZE_MAX));
}

DescriptorBudget::DescriptorBudget(bool one_at_a_time, const ScanProgress& progress,
                                   std::function<void()> keep_to_one,
                                   std::function<void(std::uint64_t index)> before_open)
    : progress_(progress),
      keep_to_one_(std::move(keep_to_one)),
      before_open_(std::move(before_open)),
      one_at_a_time_(one_at_a_time) {}

bool DescriptorBudget::WaitUntilAllDone() {
  bool waited = unfinished_.load() > 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!progress_.stopped.load() && unfinished_.load() != 0) {
    if (levels_wanted_) {
      levels_wanted_ = false;
      lock.unlock();
      if (spare_levels_ != nullptr) spare_levels_->Close();
      lock.lock();
      turn_.notify_all();
      continue;
    }
    turn_.wait_for(lock, kLongestSleep);
  }
  return waited;
}

bool DescriptorBudget::Open(ScanSlot& slot, std::uint64_t index, HostFile* file) {
  auto my_turn = [&] {
    return progress_.stopped.load() || (progress_.IsHead(index) && open_files_.load() == 0);
  };
  if (one_at_a_time()) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!my_turn()) turn_.wait_for(lock, kLongestSleep);
  }
  ++open_files_;
  if (progress_.stopped.load()) return false;
  if (before_open_) before_open_(index);
  if (file->Open(slot.file)) return true;
  if (!OutOfDescriptors(file->error())) {
    slot.error = file->error();
    return false;
  }
  // Out of descriptors: from now on one file at a time, and this one when it
  // is the head and alone; then, if even that fails, once more after the
  // walk has closed its spare levels.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      one_at_a_time_ = true;
      keep_to_one_();
      --open_files_;
      turn_.notify_all();
      while (!my_turn()) turn_.wait_for(lock, kLongestSleep);
      if (attempt == 1 && !progress_.walk_finished.load()) {
        levels_wanted_ = true;
        turn_.notify_all();
        while (!progress_.stopped.load() && levels_wanted_ && !progress_.walk_finished.load()) {
          turn_.wait_for(lock, kLongestSleep);
        }
      }
      ++open_files_;
    }
    if (progress_.stopped.load()) return false;
    if (file->Open(slot.file)) return true;
    if (!OutOfDescriptors(file->error())) break;
  }
  slot.error = file->error();
  return false;
}

void DescriptorBudget::Done() {
  --open_files_;
  --unfinished_;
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
