// A search on many threads that makes the calls of a search on one: the
// walk, on a thread of its own, fills slots in walk order (scan_slots.h);
// workers take them and scan their files (scan_workers.h); one writer at a
// time writes the results in walk order (ordered_writer.h) and makes the
// walk's polls of the keys where the walk made them (poll_replay.h). What
// is in flight is bounded: slots by the window, match lines held back by
// held_lines.h, descriptors by descriptor_budget.h. The sides hand over
// through the counters of scan_progress.h and sleep only when they have
// nothing to do.
#ifndef KOTOSAGU_SEARCH_ORDERED_SCANS_H_
#define KOTOSAGU_SEARCH_ORDERED_SCANS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "search/descriptor_budget.h"
#include "search/file_scan.h"
#include "search/held_lines.h"
#include "search/ordered_writer.h"
#include "search/picked_files.h"
#include "search/poll_replay.h"
#include "search/scan_progress.h"
#include "search/scan_slots.h"
#include "search/scan_workers.h"
#include "search/search_output.h"
#include "search/wake_up.h"
#include "text/encoding.h"
#include "text/feed/compiled_pattern.h"
#include "walk/file_table.h"
#include "walk/key_source.h"
#include "walk/shared_descriptors.h"
#include "walk/tree_walker.h"

namespace kotosagu {

struct OrderedScansOptions {
  int workers = 2;
  size_t window = 0;       // slots in flight at most; 0 for ScanSlots::kWindowPerWorker per worker
  size_t directories = 0;  // directories the files in flight keep open, at most; 0: no bound
  // Output bytes of match lines a file holds back before its worker waits;
  // the files not at the head may hold this much per worker together.
  size_t held_bytes = 256 * 1024;
  // Descriptors are few from the start: one file open at a time, in walk
  // order, and the walk waits for it, as on one thread.
  bool one_file_at_a_time = false;
  // For tests: called on a worker before it opens the file at `index` in
  // walk order (0 for the first).
  std::function<void(std::uint64_t index)> before_open;
  // For tests: called whenever the writer waits a while for more lines of
  // the file at `head` in walk order, on the thread that waits.
  std::function<void(std::uint64_t head)> lingers;
  // For tests: threads start at once, with no files scanned on the
  // searcher's thread before (StringSearcher::Search).
  bool threads_at_once = false;
  // For tests: the files are taken as read from a disk from the start, so
  // that the workers ask for reads ahead of them (ReadsFromDisk).
  bool from_disk = false;
  // Each worker opens its files through a table of descriptors of its own
  // (walk/file_table.h), where the host gives one; false keeps every
  // worker in the process's, as where the host refuses one.
  bool own_tables = true;
};

class OrderedScans : public PickedFiles, public SharedDescriptors {
 public:
  // Scans for `pattern`, which every worker shares, reading files in
  // `reading`; every result goes to `output`, in walk order, from one thread
  // at a time. Both outlive it.
  OrderedScans(const CompiledPattern& pattern, Encoding reading, const OrderedScansOptions& options,
               SearchOutput& output);
  // Stops whatever still runs and waits for every thread.
  ~OrderedScans() override;
  OrderedScans(const OrderedScans&) = delete;
  OrderedScans& operator=(const OrderedScans&) = delete;

  // Starts the workers, and `walk` on a thread of its own with a key source
  // that counts its polls and the descriptors it shares with the workers.
  // `keys` is polled where the walk polled, each key handed to `on_key`.
  // False when not even one worker could be started: nothing runs then.
  bool Start(const std::function<void(KeySource& polls, SharedDescriptors& descriptors)>& walk,
             KeySource& keys, const std::function<WalkStep(unsigned char)>& on_key);

  // Waits until every result is written and the walk is over (kCompleted),
  // or until `on_key` answers kStop or the output takes no more (kStopped;
  // everything else is then stopped). Throws std::bad_alloc when a thread
  // ran out of memory.
  WalkEnd Wait() { return writer_.Wait(); }

  // Stops the walk and every scan; results not yet written are dropped.
  void Stop();
  // Stops, and waits until every thread has ended.
  void Join();

  // For the walk's thread: the files picked, handed to the workers in
  // batches and whenever the walk moves between directories.
  bool Scan(const FindRecord& entry, const std::string& path) override;
  void ReportUnreadable(Unreadable what, const std::string& path, int error) override;
  bool BetweenDirectories() override;
  bool stopped() const override { return progress_.stopped.load(); }

  // For the walk's thread: once descriptors run out, one file at a time.
  void SetSpareLevels(SpareLevels* levels) override { descriptors_.SetSpareLevels(levels); }
  bool WaitForDescriptors() override;

 private:
  // The walk's next slot, once the window has room for it.
  ScanSlot& NextSlot();
  // Hands what the walk has filled to the workers and the writer.
  void Publish();
  void FinishWalk();
  void Fail();
  // A worker's life: claims slots and scans their files.
  void Work(int worker);
  // Scans the file of `slot`, at `index`, with `scanner`, opened through
  // `table`, on a worker or on the walk's thread (`on_walk`).
  void ScanFile(ScanSlot& slot, std::uint64_t index, FileScanner* scanner, FileTable& table,
                bool on_walk = false);
  // For the walk's thread, once descriptors are few: takes every slot it
  // has filled that no worker has taken, and scans its file itself. False
  // once the search is stopped.
  bool ScanOnWalk();
  // Holds the lines a worker found for the writer, then waits while they are
  // over the bound. False once stopped.
  bool HandOverAndWait(ScanSlot& slot, std::uint64_t index, std::vector<LineNumber>* lines,
                       std::string* rows, size_t* row_count);
  // For the writer, once `head` is the head.
  void HeadMoved(std::uint64_t head);
  // For a worker that holds a file not yet done, where the files are read
  // from a disk: tells the host that the file at `index`, if published and
  // not yet opened, will be read soon.
  void AdviseAhead(std::uint64_t index, FileTable& table);
  // For the worker of the head at `head`, out of descriptors: every file
  // published after it and not taken by its worker lets go of its
  // directory.
  void LetGoOfLaterDirectories(std::uint64_t head);
  // Whether the files are read from a disk rather than from memory: many of
  // their first blocks were slow to come. Once so, so for the search.
  bool ReadsFromDisk();

  const CompiledPattern& pattern_;
  const Encoding reading_;
  const OrderedScansOptions options_;
  const SearchOutput& output_;  // which makes the rows of matches with their text
  const bool shows_text_;       // matches go to the output with their text
  ScanProgress progress_;
  ScanSlots slots_;
  PollReplay polls_;
  HeldLines held_;
  DescriptorBudget descriptors_;
  ScanWorkers workers_;
  OrderedWriter writer_;
  std::thread walker_;
  // The walk's thread's own, for the files it scans itself, which it opens
  // through the process's table, as it opens its directories.
  std::unique_ptr<FileScanner> walk_scanner_;
  FileTable walk_table_{false};
  // Whether the first worker is started (kStarted) or could not be
  // (kNoWorker), for the walk, which starts before it and writes nothing
  // until this is known: where no worker runs, nothing is searched here.
  enum Crew { kStarting, kStarted, kNoWorker };
  std::atomic<int> crew_{kStarting};
  WakeUp crew_known_;
  // Files opened, those whose first block was slow to come, and whether
  // ReadsFromDisk has held.
  std::atomic<std::uint64_t> opened_{0};
  std::atomic<std::uint64_t> slow_starts_{0};
  std::atomic<bool> from_disk_{false};
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_ORDERED_SCANS_H_
