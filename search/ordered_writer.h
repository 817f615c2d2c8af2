// The output of a parallel search in walk order: one writer at a time, the
// holder of the baton, writes the head's results, makes the walk's polls of
// the keys where the walk made them, and goes on down the ring while the
// files there are done.
#ifndef KOTOSAGU_SEARCH_ORDERED_WRITER_H_
#define KOTOSAGU_SEARCH_ORDERED_WRITER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/held_lines.h"
#include "search/poll_replay.h"
#include "search/scan_progress.h"
#include "search/scan_slots.h"
#include "search/search_output.h"
#include "search/wake_up.h"
#include "text/line_number.h"
#include "walk/tree_walker.h"

namespace kotosagu {

class OrderedWriter {
 public:
  // Results go to `output`, used by one thread at a time. `head_moved(head)`
  // is called by the writer once `head` is the head; `stop()` when the
  // output takes no more or a key stops the search; `tick()` by Wait's
  // thread each time it looks again; `lingers(head)` (for tests, when
  // given) whenever the writer waits a while for more lines of the head,
  // on the thread that waits.
  OrderedWriter(ScanProgress& progress, const ScanSlots& slots, HeldLines& held, PollReplay& polls,
                SearchOutput& output, std::function<void(std::uint64_t head)> head_moved,
                std::function<void()> stop, std::function<void()> tick,
                std::function<void(std::uint64_t head)> lingers = nullptr);

  // The walk-order index of no file, for TryWrite.
  static constexpr std::uint64_t kNoFile = UINT64_MAX;

  // Writes what can be written now, unless another thread holds the baton:
  // then that one writes it. Any thread may call it. A worker still
  // scanning the file at `scanning` says so: the writer then never waits
  // for more lines of that file, which only the caller can find.
  void TryWrite(std::uint64_t scanning = kNoFile);

  // For the thread that made the keys: writes whatever no worker does until
  // every result is written and the walk is over (kCompleted), or a key or
  // the output stops the search (kStopped). Throws std::bad_alloc when a
  // thread ran out of memory.
  WalkEnd Wait();

  // Wakes a Wait, to look at the progress again.
  void Wake() { end_wake_.Wake(); }

 private:
  // As the baton's holder: writes down the ring while the head is ready;
  // the caller scans the file at `scanning`.
  void WriteReady(std::uint64_t scanning);
  // Whether the baton's holder would find something to write now.
  bool Ready() const;
  // Whether the head's `slot`, just written, soon has more lines or is done.
  bool MoreComes(const ScanSlot& slot) const;
  // Ends the search here, as the baton's holder.
  void End(WalkEnd end);

  ScanProgress& progress_;
  const ScanSlots& slots_;
  HeldLines& held_;
  PollReplay& polls_;
  SearchOutput& output_;
  const bool shows_text_;  // the matches go with their text
  const std::function<void(std::uint64_t head)> head_moved_;
  const std::function<void()> stop_;
  const std::function<void()> tick_;
  const std::function<void(std::uint64_t head)> lingers_;

  std::atomic<bool> baton_{false};
  // The baton holder's own.
  std::vector<LineNumber> writing_;        // lines taken from the head
  std::vector<std::string> writing_rows_;  // or the rows of matches with their text
  std::atomic<bool> ended_{false};         // the search has its end
  WalkEnd end_ = WalkEnd::kCompleted;
  WakeUp end_wake_;  // Wait waits for the end
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_ORDERED_WRITER_H_
