// The bound on the match lines a parallel search holds back: those found in
// files the output has not reached yet wait in their slots, up to a bound
// per file and one for all of them together, and past it their workers wait,
// each woken by the writer only when its own slot is drained or the head.
#ifndef KOTOSAGU_SEARCH_HELD_LINES_H_
#define KOTOSAGU_SEARCH_HELD_LINES_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "search/scan_progress.h"
#include "search/scan_slots.h"
#include "text/line_number.h"

namespace kotosagu {

class HeldLines {
 public:
  // A file may hold back `per_file` output bytes of match lines; the files
  // not at the head may hold that much per worker together.
  HeldLines(size_t per_file, int workers, const ScanProgress& progress, const ScanSlots& slots);

  // How many lines of the file at `path` a worker gathers before it holds
  // them in the slot.
  size_t LinesToGather(const std::string& path) const;

  // The bytes of rows of matches with their text a worker gathers before
  // it holds them in the slot.
  size_t BytesToGather() const { return std::max<size_t>(1, per_file_ / 4); }

  // For a worker: moves `lines`, found in `slot`, into what the slot holds
  // for the writer; or `rows`, `count` rows of matches with their text.
  void Hold(ScanSlot& slot, std::vector<LineNumber>* lines);
  void Hold(ScanSlot& slot, std::string* rows, size_t count);
  // Gives `rows`, where a worker gathers rows, room for the next: a room
  // written out before where one waits, else first a little, which most
  // files never outgrow, and once that is full the room of a whole batch, so
  // that a batch is never copied as it grows.
  void MakeRowRoom(std::string* rows);
  // For the writer: keeps the storage of `rows`, written, for the workers'
  // next batches, where it is a little room, up to a bound, and frees the
  // rest (a batch's room kept for a file with one row would hold far more
  // than the bound counts). A batch freed by the writer for every file with
  // a match had the allocator trim the workers' heaps and grow them again,
  // each page faulted in anew, and the threads queueing on the kernel's lock
  // of the address space for it.
  void KeepRoom(std::vector<std::string>* rows);
  // For a worker: waits while `slot` (at `index`) holds more than a file
  // may, or, away from the head, while the files not at the head hold more
  // than they may together, unless `interrupted()`; calls `write()`
  // whenever it finds its slot at the head meanwhile. False once the search
  // is stopped.
  bool WaitWithinBound(ScanSlot& slot, std::uint64_t index, const std::function<void()>& write,
                       const std::function<bool()>& interrupted);
  // For a worker that gives its file back, to scan it again from its start
  // later: drops what `slot` (at `index`) holds and `lines`, found since.
  // False, dropping nothing, where the slot is the head: its lines may be
  // written already.
  bool Drop(ScanSlot& slot, std::uint64_t index, std::vector<LineNumber>* lines, std::string* rows);

  // For the writer: takes what the head's `slot` holds into `lines`, or its
  // rows into `rows` and their number into `count`. `done`: its worker is
  // done with it, and the slot is the writer's alone.
  void Take(ScanSlot& slot, bool done, std::vector<LineNumber>* lines);
  void Take(ScanSlot& slot, bool done, std::vector<std::string>* rows, size_t* count);
  // How many workers wait in WaitWithinBound, each with its file open.
  int waiting() const { return waiting_.load(); }

  // For the writer: `slot` is the head now; its worker may wait to write.
  void NewHead(ScanSlot& slot);

  // Wakes every worker that waits, to look at the progress again.
  void Wake() const;

 private:
  // Takes `slot`'s `held` (lines or rows) into `taken`, as Take says;
  // `taken_rows` into `row_count` where given.
  template <typename Held>
  void TakeHeld(ScanSlot& slot, bool done, Held ScanSlot::*held, Held* taken,
                size_t* row_count = nullptr);
  // Counts the `bytes` that the slot's worker just held in it.
  void Added(ScanSlot& slot, size_t bytes);

  const ScanProgress& progress_;
  const ScanSlots& slots_;
  const size_t per_file_;
  const size_t total_limit_;           // what the files not at the head may hold together
  std::atomic<size_t> held_total_{0};  // output bytes held by every file
  std::atomic<int> waiting_{0};
  std::mutex spare_mutex_;
  std::vector<std::string> spare_;  // rooms written out, for the next batches
  size_t spare_bytes_ = 0;          // their storage
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_HELD_LINES_H_
