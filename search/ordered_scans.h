// Files scanned on worker threads while the walk goes on, with their results
// handed to the output in the order the walk found them: the same calls, in
// the same order, as a search on one thread makes.
//
// Three sides meet here. The walk (one thread) adds files, messages and its
// polls of the keys; workers open and scan the files, oldest first; the
// output's thread (the caller of Drain) takes the results of the oldest
// file, the head, as they come, polls the keys where the walk polled them,
// and so stops exactly where a one-thread search would. What is in flight is
// bounded: at most `window` files, and for each file not yet at the head at
// most `held_bytes` of results, after which its worker waits.
#ifndef KOTOSAGU_SEARCH_ORDERED_SCANS_H_
#define KOTOSAGU_SEARCH_ORDERED_SCANS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "search/file_scan.h"
#include "search/search_output.h"
#include "walk/host_file.h"
#include "walk/key_source.h"
#include "walk/tree_walker.h"

namespace kotosagu {

struct OrderedScansOptions {
  int threads = 2;    // workers that scan files
  size_t window = 0;  // files in flight at most; 0 for eight a worker
  // Output bytes of match lines that a file not yet at the head may hold
  // back before its worker waits.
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
  // `pattern` is the compiled search pattern.
  OrderedScans(std::string_view pattern, const OrderedScansOptions& options);
  // Stops whatever still runs and waits for every thread.
  ~OrderedScans();
  OrderedScans(const OrderedScans&) = delete;
  OrderedScans& operator=(const OrderedScans&) = delete;

  // Starts the workers, and `walk` on a thread of its own with a key source
  // that counts the walk's polls. `give_back_levels`, called only on the
  // walk's thread while the walk waits here, closes the walk's open levels
  // that need not be open, for a worker that ran out of descriptors. False
  // when not even one worker could be started: nothing runs then.
  bool Start(const std::function<void(KeySource& polls)>& walk,
             const std::function<bool()>& give_back_levels);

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
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // When descriptors run out and the walk's own levels give none back: waits
  // until the workers have closed their files, from then on keeping to one
  // open file at a time. False when there was nothing to wait for.
  bool WaitForRoom();

  // For the output's thread: writes every result through `output` in walk
  // order, polling `keys` where the walk polled and handing each key to
  // `on_key`, until the walk and every scan are done (kCompleted), or until
  // `on_key` answers kStop or `output` takes no more (kStopped; everything
  // else is then stopped). Throws std::bad_alloc when a thread ran out of
  // memory, after what came before it has been written.
  WalkEnd Drain(KeySource& keys, const std::function<WalkStep(unsigned char)>& on_key,
                SearchOutput& output);

  // Stops the walk and every scan; results not yet written are dropped.
  void Stop();

  // Stops, and waits until every thread has ended.
  void Join();

 private:
  struct Job;
  class PollCounter;

  void Work();
  void Scan(Job* job, std::uint64_t index, FileScanner* scanner);
  bool Open(Job* job, std::uint64_t index, HostFile* file);
  bool Publish(Job* job, std::vector<LineNumber>* lines);
  void Fail();
  void FinishWalk();
  // Waits on window_cv_ until `done()`, giving back the walk's levels
  // whenever a worker asks for room meanwhile. The walk's thread only.
  template <typename Done>
  void WaitAsWalk(std::unique_lock<std::mutex>& lock, Done done);
  bool IsHead(std::uint64_t index) const { return index == first_index_; }

  const std::string pattern_;
  const OrderedScansOptions options_;
  const size_t window_;
  const size_t batch_limit_;

  std::thread walker_;
  std::vector<std::thread> workers_;
  std::function<bool()> give_back_levels_;

  // The walk's own: its polls so far, and the files it has added but not yet
  // handed over.
  std::uint64_t polls_ = 0;
  std::vector<std::unique_ptr<Job>> batch_;

  std::atomic<bool> stopped_{false};
  // The walk's polls that the output may make now: every one before the
  // next file it will be handed.
  std::atomic<std::uint64_t> published_polls_{0};

  mutable std::mutex mutex_;
  // Under mutex_:
  std::deque<std::unique_ptr<Job>> jobs_;  // in walk order; the head first
  std::uint64_t first_index_ = 0;          // the head's index in walk order
  std::uint64_t next_to_take_ = 0;         // the next job for a worker
  bool walk_finished_ = false;
  bool failed_ = false;           // a thread ran out of memory
  std::atomic<bool> scarce_{false};  // one open file at a time, in walk order (written under mutex_)
  int open_files_ = 0;            // files the workers hold open
  size_t unfinished_ = 0;         // files handed over and not yet scanned
  bool room_wanted_ = false;      // a worker asks the walk to give back levels
  int idle_workers_ = 0;          // workers waiting for a job
  bool walker_waiting_ = false;   // the walk waits for room in the window
  bool output_waiting_ = false;   // the output waits for the head
  std::condition_variable work_cv_;    // a job to take, or the end
  std::condition_variable window_cv_;  // room in the window, or files closed
  std::condition_variable output_cv_;  // news of the head
  std::condition_variable drained_cv_;  // results taken by the output
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_ORDERED_SCANS_H_
