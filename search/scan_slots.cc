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

bool ScanSlots::HasRoomForNext() {
  if (room_ > 0) return true;
  // How many slots the window has room for, and, where directories are
  // bounded, for how many more directories: as many files may follow
  // before the window is looked at again (the head only moves on,
  // leaving more room).
  const std::uint64_t head = progress_.head.load();
  const std::uint64_t in_flight = filled_ - head;
  if (in_flight >= window_) return false;
  std::uint64_t room = window_ - in_flight;
  if (directories_ != 0) {
    // Counted from the head's directory on: some of them may be closed by
    // now, but none that is open is left out.
    const std::uint64_t open =
        head < filled_ ? open_directories_.load() - At(head).directory + 1 : 0;
    room = open < directories_ ? std::min<std::uint64_t>(room, directories_ - open) : 0;
  }
  room_ = room;
  return room_ > 0;
}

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
  // The slot is the walk's alone until it is published, whose store orders
  // these before it.
  ScanSlot& slot = At(filled_);
  slot.polls_before.store(polls, std::memory_order_relaxed);
  slot.file_use.store(ScanSlot::kFree, std::memory_order_relaxed);
  slot.error = 0;
  slot.scanned = false;
  slot.bytes_read = 0;
  slot.held = 0;
  slot.lines.clear();
  slot.rows.clear();
  slot.row_count = 0;
  slot.has_lines.store(false, std::memory_order_relaxed);
  slot.waiting.store(false, std::memory_order_relaxed);
  slot.done.store(false, std::memory_order_relaxed);
  return slot;
}

void ScanSlots::Filled(const void* directory) {
  if (directory != nullptr && directory != last_directory_) {
    last_directory_ = directory;
    open_directories_.store(open_directories_.load(std::memory_order_relaxed) + 1);
  }
  At(filled_).directory = open_directories_.load(std::memory_order_relaxed);
  ++filled_;
  if (room_ > 0) --room_;
}

void ScanSlots::HeadMoved(std::uint64_t head) {
  // Read by the writer, which knows what is published, not what is filled.
  if (walk_waiting_.load() && HasRoomToRefill(head, progress_.published.load())) {
    walk_wake_.Wake();
  }
}

}  // namespace kotosagu
