#include "search/held_lines.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace kotosagu {
namespace {

// The output bytes that one match line of `path` stands for, as near as the
// bound needs: the path, " (", the digits, ")" and a line end.
size_t LineBytes(const std::string& path) { return path.size() + 24; }

}  // namespace

HeldLines::HeldLines(size_t per_file, int workers, const ScanProgress& progress,
                     const ScanSlots& slots)
    : progress_(progress),
      slots_(slots),
      per_file_(per_file),
      total_limit_(per_file * static_cast<size_t>(std::max(workers, 1))) {}

size_t HeldLines::LinesToGather(const std::string& path) const {
  return std::max<size_t>(1, per_file_ / 4 / LineBytes(path));
}

void HeldLines::Hold(ScanSlot& slot, std::vector<LineNumber>* lines) {
  size_t bytes = lines->size() * LineBytes(slot.path);
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.lines.insert(slot.lines.end(), lines->begin(), lines->end());
    Added(slot, bytes);
  }
  lines->clear();
}

void HeldLines::Hold(ScanSlot& slot, std::string* rows, size_t count) {
  const size_t bytes = rows->size();
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    // A batch is held as it was gathered, never copied into a larger one.
    slot.rows.push_back(std::move(*rows));
    slot.row_count += count;
    Added(slot, bytes);
  }
  rows->clear();
}

namespace {

// The room of a worker's first rows in a file, which most files never
// outgrow.
constexpr size_t kFirstRoom = 2 * 1024;

}  // namespace

void HeldLines::MakeRowRoom(std::string* rows) {
  const size_t batch = BytesToGather() + 4 * 1024;
  if (rows->capacity() < kFirstRoom) {
    // A room another thread is giving back or taking meanwhile is not
    // waited for: a new one costs less.
    std::unique_lock<std::mutex> lock(spare_mutex_, std::try_to_lock);
    if (lock.owns_lock()) {
      if (!spare_.empty()) {
        rows->swap(spare_.back());
        spare_.pop_back();
        spare_bytes_ -= rows->capacity();
        rows->clear();
      }
      lock.unlock();
    }
    if (rows->capacity() < kFirstRoom) rows->reserve(kFirstRoom);
  } else if (rows->size() >= kFirstRoom / 2 && rows->capacity() < batch) {
    rows->reserve(batch);
  }
}

void HeldLines::KeepRoom(std::vector<std::string>* rows) {
  // Half what a file may hold back: little beside what the bound lets the
  // slots hold, and enough for the rows of a round of files.
  const size_t kept = per_file_ / 2;
  std::lock_guard<std::mutex> lock(spare_mutex_);
  for (std::string& room : *rows) {
    if (room.capacity() > 2 * kFirstRoom) continue;
    if (spare_bytes_ + room.capacity() > kept) break;
    spare_bytes_ += room.capacity();
    spare_.push_back(std::move(room));
  }
  rows->clear();
}

void HeldLines::Added(ScanSlot& slot, size_t bytes) {
  slot.held += bytes;
  held_total_ += bytes;
  slot.has_lines = true;
}

bool HeldLines::WaitWithinBound(ScanSlot& slot, std::uint64_t index,
                                const std::function<void()>& write,
                                const std::function<bool()>& interrupted) {
  auto stopped = [&] { return progress_.stopped.load() || interrupted(); };
  auto held = [&] {
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.held;
  };
  auto within = [&](size_t total_limit) {
    return stopped() ||
           (held() <= per_file_ && (progress_.IsHead(index) || held_total_.load() <= total_limit));
  };
  if (within(total_limit_)) return !progress_.stopped.load();
  // Once stopped, a worker not at the head goes on only when what all hold
  // is down to half the bound, so that one write does not wake every one.
  auto may_resume = [&] { return within(total_limit_ / 2); };
  slot.waiting = true;
  ++waiting_;
  while (!may_resume()) {
    // Become the head meanwhile: write them.
    if (progress_.IsHead(index)) write();
    slot.wake.Sleep(may_resume, kLongestSleep);
  }
  --waiting_;
  slot.waiting = false;
  return !progress_.stopped.load();
}

bool HeldLines::Drop(ScanSlot& slot, std::uint64_t index, std::vector<LineNumber>* lines,
                     std::string* rows) {
  {
    // The writer takes the head's lines under the same lock, once it has
    // made it the head: so either this sees it the head, or nothing of it
    // is written before the lines are gone.
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (progress_.IsHead(index)) return false;
    held_total_ -= slot.held;
    slot.held = 0;
    slot.lines.clear();
    slot.rows.clear();
    slot.row_count = 0;
    slot.has_lines = false;
  }
  lines->clear();
  rows->clear();
  return true;
}

void HeldLines::Take(ScanSlot& slot, bool done, std::vector<LineNumber>* lines) {
  TakeHeld(slot, done, &ScanSlot::lines, lines);
}

void HeldLines::Take(ScanSlot& slot, bool done, std::vector<std::string>* rows, size_t* count) {
  TakeHeld(slot, done, &ScanSlot::rows, rows, count);
}

template <typename Held>
void HeldLines::TakeHeld(ScanSlot& slot, bool done, Held ScanSlot::*held, Held* taken_lines,
                         size_t* row_count) {
  size_t taken = 0;
  if (done) {
    // The worker is done with it: its lines are the writer's now, and the
    // slot keeps no storage for lines it no longer holds.
    taken_lines->swap(slot.*held);
    slot.*held = Held();
    taken = slot.held;
    slot.held = 0;
    if (row_count != nullptr) *row_count = slot.row_count;
    slot.row_count = 0;
  } else if (slot.has_lines.load()) {
    // The slot goes on with the writer's storage, which it fills again.
    std::lock_guard<std::mutex> lock(slot.mutex);
    taken_lines->swap(slot.*held);
    taken = slot.held;
    slot.held = 0;
    if (row_count != nullptr) *row_count = slot.row_count;
    slot.row_count = 0;
    slot.has_lines = false;
  }
  if (taken == 0) return;
  size_t before = held_total_.fetch_sub(taken);
  // Wake the head's worker, when it waits for these, and the others once
  // what all hold is down to half the bound.
  if (before > total_limit_ / 2 && before - taken <= total_limit_ / 2) {
    Wake();
  } else if (slot.waiting.load()) {
    slot.wake.Wake();
  }
}

void HeldLines::NewHead(ScanSlot& slot) {
  if (slot.waiting.load()) slot.wake.Wake();
}

void HeldLines::Wake() const {
  slots_.ForEachInFlight([](ScanSlot& slot) {
    if (slot.waiting.load()) slot.wake.Wake();
  });
}

}  // namespace kotosagu
