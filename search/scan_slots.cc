#include "search/scan_slots.h"

#include <algorithm>

namespace kotosagu {
namespace {

size_t PowerOfTwoAtLeast(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

size_t Capacity(size_t window, int workers) {
  return PowerOfTwoAtLeast(window != 0 ? window
                                       : ScanSlots::kWindowPerWorker *
                                             static_cast<size_t>(std::max(workers, 1)));
}

// Slots made at once, where the ring holds as many.
constexpr size_t kBlockSize = 64;

int Log2(size_t power_of_two) {
  int shift = 0;
  while ((size_t{1} << shift) < power_of_two) ++shift;
  return shift;
}

}  // namespace

ScanSlots::ScanSlots(size_t window, int workers, size_t directories, ScanProgress& progress)
    : progress_(progress),
      capacity_(Capacity(window, workers)),
      window_(window != 0 ? window : capacity_),
      directories_(directories),
      batch_(std::clamp<size_t>(window_ / 8, 1, 16)),
      refill_(std::max(batch_, window_ / 4)),
      block_size_(std::min(capacity_, kBlockSize)),
      block_shift_(Log2(block_size_)),
      blocks_(new std::atomic<ScanSlot*>[capacity_ / block_size_]) {
  for (size_t b = 0; b < capacity_ / block_size_; ++b) blocks_[b] = nullptr;
}

ScanSlots::~ScanSlots() {
  for (size_t b = 0; b < capacity_ / block_size_; ++b) delete[] blocks_[b].load();
}

bool ScanSlots::HasRoom(std::uint64_t head, std::uint64_t end, size_t more) const {
  if (end - head + more > window_) return false;
  if (directories_ == 0 || head >= end) return true;
  // Counted from the head's directory on: some of them may be closed by
  // now, but none that is open is left out.
  std::uint64_t open = open_directories_.load() - At(head).directory + 1;
  return open + std::min(more, directories_) <= directories_;
}

// A walk that waits for room is woken only once a quarter of the window is
// free: it then fills many slots for each time it sleeps, instead of
// waking for every batch the output writes, and the files still in flight
// keep the workers busy meanwhile.
bool ScanSlots::HasRoomToRefill(std::uint64_t head, std::uint64_t end) const {
  return end - head + refill_ <= window_ && HasRoom(head, end, batch_);
}

bool ScanSlots::HasRoomForNext() const { return HasRoom(progress_.head.load(), filled_, 1); }

void ScanSlots::WaitForRoom(const std::function<bool()>& errand) {
  auto stopped = [&] { return progress_.stopped.load() || errand(); };
  walk_waiting_ = true;
  // Room for many files at once, so that the walk and the output do not
  // hand the last slots back and forth.
  walk_wake_.Sleep([&] { return stopped() || HasRoomToRefill(progress_.head.load(), filled_); },
                   kLongestSleep);
  while (!stopped() && !HasRoomForNext()) {
    walk_wake_.Sleep([&] { return stopped() || HasRoomForNext(); }, kLongestSleep);
  }
  walk_waiting_ = false;
}

ScanSlot& ScanSlots::Next(std::uint64_t polls) {
  std::atomic<ScanSlot*>& block = blocks_[(filled_ & (capacity_ - 1)) >> block_shift_];
  if (block.load(std::memory_order_relaxed) == nullptr) {
    block.store(new ScanSlot[block_size_], std::memory_order_release);
  }
  ScanSlot& slot = At(filled_);
  slot.polls_before = polls;
  slot.file_use = ScanSlot::kFree;
  slot.error = 0;
  slot.held = 0;
  slot.lines.clear();
  slot.has_lines = false;
  slot.waiting = false;
  slot.done = false;
  return slot;
}

void ScanSlots::Filled(const void* directory) {
  if (directory != nullptr && directory != last_directory_) {
    last_directory_ = directory;
    ++open_directories_;
  }
  At(filled_).directory = open_directories_.load();
  ++filled_;
}

void ScanSlots::HeadMoved(std::uint64_t head) {
  // Read by the writer, which knows what is published, not what is filled.
  if (walk_waiting_.load() && HasRoomToRefill(head, progress_.published.load())) {
    walk_wake_.Wake();
  }
}

}  // namespace kotosagu
