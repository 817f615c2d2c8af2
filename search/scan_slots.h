// The ring of slots that holds the files and messages of a parallel search
// in walk order, and the window that bounds how many are in flight.
#ifndef KOTOSAGU_SEARCH_SCAN_SLOTS_H_
#define KOTOSAGU_SEARCH_SCAN_SLOTS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/scan_progress.h"
#include "search/search_output.h"
#include "search/wake_up.h"
#include "text/feed/match_text.h"
#include "text/line_number.h"
#include "walk/host_file.h"

namespace kotosagu {

// A file, or a message, in walk order. The walk fills a slot, a worker takes
// it (and scans a file), the writer empties it; `done` hands it from the
// worker to the writer, and the slot is not filled again before that.
struct ScanSlot {
  // Set by the walk before the slot is published. (Atomic only because a
  // thread may glance at a slot already taken over for a later file.)
  std::atomic<std::uint64_t> polls_before{0};  // the walk's polls before it
  // The number of the directory it keeps open, counting from 1 in walk
  // order; for a file that keeps none, that of the last one before it.
  std::uint64_t directory = 0;
  std::string path;
  // Its directory is let go of once a worker has opened it, and before that
  // where descriptors are given back; it is released when the slot is done.
  HeldFile file;
  // Who uses `file`: nobody (kFree; kAdvised once a worker ahead of it has
  // told the host it will be read soon), a worker ahead of it that advises
  // the host or lets go of its directory for a moment (kBusy), or its own
  // worker, which opens it (kTaken), from then on alone.
  enum FileUse { kFree, kAdvised, kBusy, kTaken };
  std::atomic<int> file_use{kFree};
  bool message = false;  // nothing to scan: `what` and `error` are the message
  Unreadable what = Unreadable::kFile;
  // Set by its worker before `done`.
  int error = 0;                 // why it could not be read, or 0
  bool scanned = false;          // it was opened and read through (or to where it ended)
  std::uint64_t bytes_read = 0;  // how many bytes of it were read
  std::atomic<bool> done{false};
  // Match lines found and not yet written: under `mutex` until `done`, then
  // the writer's alone (search/held_lines.h).
  std::mutex mutex;
  std::vector<LineNumber> lines;
  // Or the rows of matches with their text, where the output shows it, in
  // batches of them one after another, and how many they are.
  std::vector<std::string> rows;
  size_t row_count = 0;
  size_t held = 0;  // output bytes that `lines` or `rows` stand for
  std::atomic<bool> has_lines{false};
  std::atomic<bool> waiting{false};  // its worker waits for its lines to be taken
  WakeUp wake;                       // where it waits
};

// For the slot's worker, before it opens the file: takes `file` for its
// own, once any use of it for a moment is over.
inline void TakeFile(ScanSlot& slot) {
  for (;;) {
    int use = slot.file_use.load();
    if (use == ScanSlot::kTaken) return;
    if (use != ScanSlot::kBusy && slot.file_use.compare_exchange_weak(use, ScanSlot::kTaken)) {
      return;
    }
    std::this_thread::yield();
  }
}

// For a thread other than the slot's worker: calls `use(slot.file)` unless
// its worker has taken it, after any other use of it for a moment; the
// slot is then `after` unless `after` is kFree, which keeps what it was.
// False where its worker had taken it.
template <typename Use>
bool UseFileAhead(ScanSlot& slot, Use use, int after = ScanSlot::kFree) {
  for (;;) {
    int was = slot.file_use.load();
    if (was == ScanSlot::kTaken) return false;
    if (was != ScanSlot::kBusy && slot.file_use.compare_exchange_weak(was, ScanSlot::kBusy)) {
      use(slot.file);
      slot.file_use = after == ScanSlot::kFree ? was : after;
      return true;
    }
    std::this_thread::yield();
  }
}

class ScanSlots {
 public:
  // Files in flight per worker, unless the window is given: enough that a
  // few large files at the head do not leave the other workers idle.
  static constexpr size_t kWindowPerWorker = 256;

  // At most `window` slots in flight (0 for kWindowPerWorker per worker), of
  // files that keep at most `directories` directories open (0 for no bound).
  ScanSlots(size_t window, int workers, size_t directories, ScanProgress& progress);

  ~ScanSlots();
  ScanSlots(const ScanSlots&) = delete;
  ScanSlots& operator=(const ScanSlots&) = delete;

  // A slot the walk has reached (Next), by its place in walk order.
  ScanSlot& At(std::uint64_t index) const {
    const size_t i = static_cast<size_t>(index) & (capacity_ - 1);
    return blocks_[i >> block_shift_].load(std::memory_order_acquire)[i & (block_size_ - 1)];
  }
  // Calls `visit(slot)` for every slot published and not yet written.
  template <typename Visit>
  void ForEachInFlight(Visit visit) const {
    std::uint64_t end = progress_.published.load();
    for (std::uint64_t i = progress_.head.load(); i < end; ++i) visit(At(i));
  }

  // For the walk's thread. Whether the window has room for the next slot.
  bool HasRoomForNext();
  // Waits until the window has room for many slots, or at least the next,
  // the search is stopped, or `errand()` holds: the walk has something to
  // do for the others first.
  void WaitForRoom(const std::function<bool()>& errand);
  // The next slot, emptied, with the walk's `polls` before it.
  ScanSlot& Next(std::uint64_t polls);
  // The next slot is filled; its file keeps `directory` open (null for none).
  void Filled(const void* directory);
  // The slots filled so far.
  std::uint64_t filled() const { return filled_; }
  // Whether the walk has filled a batch since `published`: time to hand it
  // over.
  bool FilledBatch(std::uint64_t published) const { return filled_ - published >= batch_; }

  // For the writer, once `head` is the head: wakes a walk that waits for
  // room, when there is enough of it.
  void HeadMoved(std::uint64_t head);

  // Wakes a walk that waits, to look at the progress again.
  void Wake() { walk_wake_.Wake(); }

 private:
  // Whether the window has room for `more` slots besides those from `head`
  // to `end`, and for as many directories as they may keep open.
  bool HasRoom(std::uint64_t head, std::uint64_t end, size_t more) const;
  // Whether a walk that waits for room should be woken: a quarter of the
  // window free, and room for a batch's directories.
  bool HasRoomToRefill(std::uint64_t head, std::uint64_t end) const;

  ScanProgress& progress_;
  const size_t capacity_;  // slots in the ring: a power of two, at least the window
  const size_t window_;
  const size_t directories_;  // the bound on directories kept open, or 0
  const size_t batch_;        // slots the walk fills before it hands them over
  const size_t refill_;       // free slots that wake a walk waiting for room
  // The ring in blocks, each made when the walk first reaches it: a small
  // tree's search makes few of them. Once made, a block stays until the end.
  const size_t block_size_;  // a power of two
  const int block_shift_;
  std::unique_ptr<std::atomic<ScanSlot*>[]> blocks_;

  // The walk's own: the slots it filled, and the descriptor the last file
  // filled keeps open.
  std::uint64_t filled_ = 0;
  const void* last_directory_ = nullptr;
  // Slots the walk may fill before it looks at the window again: none
  // holds a new directory past the bound, however many of them do.
  std::uint64_t room_ = 0;
  // The distinct directories that the files filled so far keep open (read
  // by the writer to wake the walk).
  std::atomic<std::uint64_t> open_directories_{0};
  std::atomic<bool> walk_waiting_{false};  // the walk waits for room in the window
  WakeUp walk_wake_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SCAN_SLOTS_H_
