// Files scanned on worker threads while the walk goes on, with their results
// handed to the output in the order the walk found them: the same calls, in
// the same order, as a search on one thread makes.
//
// The walk (one thread) adds files, messages and its polls of the keys into
// a ring of slots; workers take the files in walk order and scan them. The
// results go out in walk order through one writer at a time, the holder of
// the baton: whichever thread finds the oldest file not yet written, the
// head, ready to go on with. It writes the head's results, polls the keys
// where the walk polled them before the next file (and so stops exactly
// where a one-thread search would), and goes on down the ring while files
// are done. The worker of the head writes its own lines as it finds them;
// the caller's thread (Wait) takes the baton now and then for polls with no
// file to follow yet. What is in flight is bounded: at most `window` files,
// from at most `directories` directories, at most `held_bytes` of results
// held for one file, and a worker's share of that for all files not at the
// head together; past that a worker waits. The sides hand over through
// atomic counters and sleep only when they have nothing to do; a worker
// still looking for a file is not woken for one.
#ifndef KOTOSAGU_SEARCH_ORDERED_SCANS_H_
#define KOTOSAGU_SEARCH_ORDERED_SCANS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/file_scan.h"
#include "search/search_output.h"
#include "search/wake_up.h"
#include "text/compiled_pattern.h"
#include "walk/host_file.h"
#include "walk/key_source.h"
#include "walk/tree_walker.h"

namespace kotosagu {

struct OrderedScansOptions {
  // Files in flight a worker, unless `window` says otherwise: enough that a
  // few large files at the head do not leave the other workers idle.
  static constexpr size_t kWindowPerWorker = 256;

  int threads = 2;    // workers that scan files
  size_t window = 0;  // files in flight at most; 0 for kWindowPerWorker a worker
  // The directories that the files in flight keep open (HeldFile), at
  // most; 0 for no bound.
  size_t directories = 0;
  // Output bytes of match lines that a file may hold back before its worker
  // waits for them to be written; the files not at the head may hold this
  // much a worker together.
  size_t held_bytes = 256 * 1024;
  // Descriptors are few: one file is open at a time, in walk order, and the
  // walk waits for it, as on one thread. A worker that runs out of
  // descriptors switches to this by itself.
  bool scarce = false;
  // For tests: called on a worker before it opens the file with this index
  // in walk order (0 for the first file).
  std::function<void(std::uint64_t index)> before_open;
};

class OrderedScans {
 public:
  // `pattern` is the compiled search pattern, which every worker's scanner
  // shares; it must outlive the scans.
  OrderedScans(const CompiledPattern& pattern, const OrderedScansOptions& options);
  // Stops whatever still runs and waits for every thread.
  ~OrderedScans();
  OrderedScans(const OrderedScans&) = delete;
  OrderedScans& operator=(const OrderedScans&) = delete;

  // Starts the workers, and `walk` on a thread of its own with a key source
  // that counts the walk's polls. `give_back_levels`, called only on the
  // walk's thread while the walk waits here, closes the walk's open levels
  // that need not be open, for a worker that ran out of descriptors. Every
  // result goes to `output` in walk order, and `keys` is polled where the
  // walk polled, each key handed to `on_key`; all three are used by one
  // thread at a time. False when not even one worker could be started:
  // nothing runs then.
  bool Start(const std::function<void(KeySource& polls)>& walk,
             const std::function<bool()>& give_back_levels, KeySource& keys,
             const std::function<WalkStep(unsigned char)>& on_key, SearchOutput& output);

  // For the walk's thread. A file selected for scanning, held so that a
  // worker can open it, and its display path. False once the search is
  // stopped: the walk should end.
  bool AddFile(HeldFile file, std::string path);
  // Something the walk could not read, reported in its place in the order.
  void AddUnreadable(Unreadable what, std::string path, int error);
  // Hands what the walk has added to the workers and the output; the walk
  // calls it before it lists a directory. False once the search is stopped.
  bool Flush();
  // Whether the search is stopped: the walk should end.
  bool stopped() const { return stopped_.load(); }
  // When descriptors run out and the walk's own levels give none back: waits
  // until every file handed over is scanned, from then on keeping to one
  // open file at a time. False when there was nothing to wait for.
  bool WaitForRoom();

  // Waits until every result is written and the walk is over (kCompleted),
  // or until `on_key` answers kStop or `output` takes no more (kStopped;
  // everything else is then stopped). Throws std::bad_alloc when a thread
  // ran out of memory.
  WalkEnd Wait();

  // Stops the walk and every scan; results not yet written are dropped.
  void Stop();

  // Stops, and waits until every thread has ended.
  void Join();

 private:
  struct Job;
  class PollCounter;

  Job& Slot(std::uint64_t index) const;
  // Whether the window has room for `more` files besides those from `head`
  // to `end`, and for as many directories as they may keep open.
  bool HasRoom(std::uint64_t head, std::uint64_t end, size_t more) const;
  // Whether a walk that waits for room should be woken: a quarter of the
  // window free (refill_), and room for a batch's directories.
  bool HasRoomToRefill(std::uint64_t head, std::uint64_t end) const;
  Job& NextSlot();
  void Publish();
  void FinishWalk();
  void Fail();
  void Work(int worker);
  bool Claim(int worker, std::uint64_t* index);
  void Scan(Job& job, std::uint64_t index, FileScanner* scanner);
  bool Open(Job& job, std::uint64_t index, HostFile* file);
  bool Hand(Job& job, std::uint64_t index, std::vector<LineNumber>* lines);
  // Writes what can be written now, if no other thread is at it.
  void TryWrite();
  // As the baton's holder: writes down the ring while the head is ready.
  void WriteReady();
  // Whether the baton's holder would find something to write now.
  bool Ready();
  // As the baton's holder: the walk's polls up to `target`. False when a key
  // stops the search.
  bool PollUpTo(std::uint64_t target);
  // Ends the search here, as the baton's holder.
  void End(WalkEnd end);
  bool IsHead(std::uint64_t index) const { return head_.load() == index; }
  // Waits, on the walk's thread, until `done()`, giving back the walk's
  // levels whenever a worker asks for room meanwhile.
  template <typename Done>
  void WaitAsWalk(Done done);

  const CompiledPattern& pattern_;
  const OrderedScansOptions options_;
  const size_t capacity_;  // slots in the ring: a power of two, at least the window
  const size_t window_;
  const size_t held_total_limit_;  // what the files not at the head may hold together
  const size_t batch_;             // files the walk adds before it hands them over
  const size_t refill_;            // free slots that wake a walk waiting for room
  std::unique_ptr<Job[]> slots_;

  std::thread walker_;
  std::vector<std::thread> workers_;
  std::function<bool()> give_back_levels_;

  // The walk's own: its polls so far, and the index of the next slot it
  // fills.
  std::uint64_t polls_ = 0;
  std::uint64_t filled_ = 0;
  const void* last_directory_ = nullptr;  // the descriptor the last file added holds

  // The distinct directories that the files added so far keep open (read by
  // the writer to wake the walk).
  std::atomic<std::uint64_t> directories_{0};

  std::atomic<bool> stopped_{false};
  std::atomic<bool> failed_{false};          // a thread ran out of memory
  std::atomic<bool> walk_finished_{false};   // every slot the walk fills is published
  std::atomic<std::uint64_t> published_{0};  // slots below this are handed over
  // The walk's polls that the output may make now: every one before the
  // next file it will be handed.
  std::atomic<std::uint64_t> published_polls_{0};
  std::atomic<std::uint64_t> next_take_{0};  // the next slot for a worker
  std::atomic<int> looking_{0};              // workers awake in Claim
  std::atomic<std::uint64_t> head_{0};       // the next slot for the output

  // The writing side: the baton, and what only its holder touches.
  std::atomic<bool> baton_{false};
  KeySource* keys_ = nullptr;
  const std::function<WalkStep(unsigned char)>* on_key_ = nullptr;
  SearchOutput* output_ = nullptr;
  std::vector<LineNumber> writing_;           // lines taken from the head
  std::atomic<std::uint64_t> polls_done_{0};  // the walk's polls made on the keys
  std::atomic<bool> ended_{false};            // the search has its end
  WalkEnd end_ = WalkEnd::kCompleted;

  std::atomic<bool> walker_waiting_{false};  // the walk waits for room in the window

  WakeUp workers_wake_;                // workers wait for files
  WakeUp walker_wake_;                 // the walk waits for room in the window
  WakeUp end_wake_;                    // Wait waits for the end
  WakeUp drained_wake_;                // workers wait for their lines to be written
  std::atomic<size_t> held_total_{0};  // output bytes held by every file

  // While descriptors are few (under room_mutex_ where it says so).
  std::atomic<bool> scarce_{false};
  std::atomic<int> open_files_{0};            // files the workers hold open
  std::atomic<std::uint64_t> unfinished_{0};  // files handed over, not yet scanned
  std::mutex room_mutex_;
  std::condition_variable room_cv_;
  bool room_wanted_ = false;  // under room_mutex_: a worker asks the walk for room
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_ORDERED_SCANS_H_
