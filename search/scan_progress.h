// How far a search on many threads has come: what every side of it reads.
// Each side writes only its own fields.
#ifndef KOTOSAGU_SEARCH_SCAN_PROGRESS_H_
#define KOTOSAGU_SEARCH_SCAN_PROGRESS_H_

#include <atomic>
#include <cstdint>

namespace kotosagu {

// The counters count slots in walk order (search/scan_slots.h). All are
// read and written with sequentially consistent order, the default, on
// which every hand-over between the sides relies. Each side's fields sit
// on a cache line of their own, so that a side's stores do not take the
// line from the others as they read theirs.
struct ScanProgress {
  // By the walk: the slots below `published` are handed over, and the walk
  // had polled the keys `published_polls` times before the next one. It
  // stores the first before the second.
  alignas(64) std::atomic<std::uint64_t> published{0};
  std::atomic<std::uint64_t> published_polls{0};
  // By the walk: every slot it fills is published.
  std::atomic<bool> walk_finished{false};
  // By the writer: the next slot for the output.
  alignas(64) std::atomic<std::uint64_t> head{0};
  // By anyone, once: the search is over; every side ends as soon as it can.
  alignas(64) std::atomic<bool> stopped{false};
  // By any thread that ran out of memory, before it stops the search.
  std::atomic<bool> failed{false};

  bool IsHead(std::uint64_t index) const { return head.load() == index; }
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SCAN_PROGRESS_H_
