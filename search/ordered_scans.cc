#include "search/ordered_scans.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace kotosagu {
namespace {

// How long the output sleeps at most before it looks at the head again:
// results reach the output within this even when nobody wakes it.
constexpr std::chrono::milliseconds kOutputTick{1};

// The output bytes that one match line of `path` stands for, as near as the
// bound on held results needs: the path, " (", the digits, ")" and a line
// end.
size_t LineBytes(const std::string& path) { return path.size() + 24; }

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

// A file, or a message, in walk order.
struct OrderedScans::Job {
  std::uint64_t polls_before = 0;  // the walk's polls before it
  std::string path;
  HeldFile file;  // released once a worker has opened it
  Unreadable what = Unreadable::kFile;
  // Under mutex_:
  int error = 0;                   // why it could not be read, or 0
  std::vector<LineNumber> lines;   // found and not yet written
  size_t held = 0;                 // output bytes that `lines` stand for
  bool done = false;               // scanned to its end, or a message
  bool worker_waiting = false;     // its worker waits for the output to take `lines`
};

// The walk's key source: counts the polls, and never has a key, since keys
// are polled by the output where it passes the same places.
class OrderedScans::PollCounter : public KeySource {
 public:
  explicit PollCounter(OrderedScans& scans) : scans_(scans) {}
  bool Poll(unsigned char*) override {
    ++scans_.polls_;
    // With nothing held back, every poll so far comes before whatever the
    // walk adds next.
    if (scans_.batch_.empty()) {
      scans_.published_polls_.store(scans_.polls_, std::memory_order_release);
    }
    return false;
  }

 private:
  OrderedScans& scans_;
};

OrderedScans::OrderedScans(std::string_view pattern, const OrderedScansOptions& options)
    : pattern_(pattern),
      options_(options),
      window_(options.window != 0 ? options.window : 8 * static_cast<size_t>(options.threads)),
      batch_limit_(window_ / 4 > 0 ? window_ / 4 : 1) {
  scarce_ = options.scarce;
}

OrderedScans::~OrderedScans() { Join(); }

void OrderedScans::Join() {
  Stop();
  if (walker_.joinable()) walker_.join();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

bool OrderedScans::Start(const std::function<void(KeySource& polls)>& walk,
                         const std::function<bool()>& give_back_levels) {
  give_back_levels_ = give_back_levels;
  for (int i = 0; i < options_.threads; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // as many as the host gives
    }
  }
  if (workers_.empty()) return false;
  try {
    walker_ = std::thread([this, walk] {
      try {
        PollCounter polls(*this);
        walk(polls);
      } catch (const std::bad_alloc&) {
        Fail();
      }
      FinishWalk();
    });
  } catch (const std::system_error&) {
    Join();
    workers_.clear();
    return false;
  }
  return true;
}

bool OrderedScans::AddFile(HeldFile file, std::string path) {
  if (stopped()) return false;
  auto job = std::make_unique<Job>();
  job->polls_before = polls_;
  job->path = std::move(path);
  job->file = std::move(file);
  batch_.push_back(std::move(job));
  if (batch_.size() >= batch_limit_ || scarce_.load(std::memory_order_relaxed)) return Flush();
  return true;
}

void OrderedScans::AddUnreadable(Unreadable what, std::string path, int error) {
  auto job = std::make_unique<Job>();
  job->polls_before = polls_;
  job->path = std::move(path);
  job->what = what;
  job->error = error;
  job->done = true;
  batch_.push_back(std::move(job));
}

template <typename Done>
void OrderedScans::WaitAsWalk(std::unique_lock<std::mutex>& lock, Done done) {
  while (!stopped() && !done()) {
    if (room_wanted_) {
      room_wanted_ = false;
      lock.unlock();
      if (give_back_levels_) give_back_levels_();
      lock.lock();
      drained_cv_.notify_all();
      continue;
    }
    walker_waiting_ = true;
    if (output_waiting_) output_cv_.notify_one();
    window_cv_.wait(lock);
    walker_waiting_ = false;
  }
}

bool OrderedScans::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Room for the batch in the window; with descriptors few, the walk goes on
  // only once every file it handed over is scanned, as on one thread.
  WaitAsWalk(lock, [&] {
    return jobs_.size() + batch_.size() <= window_ && !(scarce_ && unfinished_ > 0);
  });
  if (stopped()) {
    batch_.clear();
    return false;
  }
  bool was_empty = jobs_.empty();
  size_t files = 0;
  for (auto& job : batch_) {
    files += !job->done;
    jobs_.push_back(std::move(job));
  }
  batch_.clear();
  unfinished_ += files;
  published_polls_.store(polls_, std::memory_order_release);
  if (idle_workers_ > 0 && files > 0) {
    if (files > 1) {
      work_cv_.notify_all();
    } else {
      work_cv_.notify_one();
    }
  }
  if (was_empty && output_waiting_) output_cv_.notify_one();
  if (scarce_ && files > 0) {
    // Wait here for the file, so that the walk holds no descriptor of its
    // own while it is open.
    WaitAsWalk(lock, [&] { return unfinished_ == 0; });
  }
  return !stopped();
}

bool OrderedScans::WaitForRoom() {
  Flush();
  std::unique_lock<std::mutex> lock(mutex_);
  scarce_ = true;
  // Files handed over keep their directories open until they are opened,
  // and open files until they are scanned: wait until every one is done.
  bool waited = unfinished_ > 0;
  WaitAsWalk(lock, [&] { return unfinished_ == 0; });
  return waited && !stopped();
}

void OrderedScans::FinishWalk() {
  Flush();
  std::lock_guard<std::mutex> lock(mutex_);
  walk_finished_ = true;
  published_polls_.store(polls_, std::memory_order_release);
  work_cv_.notify_all();
  output_cv_.notify_all();
}

void OrderedScans::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_.store(true, std::memory_order_relaxed);
  work_cv_.notify_all();
  window_cv_.notify_all();
  output_cv_.notify_all();
  drained_cv_.notify_all();
}

void OrderedScans::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
  }
  Stop();
}

void OrderedScans::Work() {
  try {
    FileScanner scanner(pattern_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // The oldest job that is not yet taken; messages need no worker.
      while (!stopped()) {
        while (next_to_take_ < first_index_ + jobs_.size() &&
               jobs_[next_to_take_ - first_index_]->done) {
          ++next_to_take_;
        }
        if (next_to_take_ < first_index_ + jobs_.size() || walk_finished_) break;
        ++idle_workers_;
        work_cv_.wait(lock);
        --idle_workers_;
      }
      if (stopped() || next_to_take_ == first_index_ + jobs_.size()) return;
      std::uint64_t index = next_to_take_++;
      Job* job = jobs_[index - first_index_].get();
      lock.unlock();
      Scan(job, index, &scanner);
      lock.lock();
    }
  } catch (const std::bad_alloc&) {
    Fail();
  }
}

// Opens the job's file, keeping to one open file at a time, the head's,
// while descriptors are few. Returns with the file open, or false with the
// reason in job->error (0 for a file that is simply gone). Counts the file
// in open_files_ either way; the caller takes it out.
bool OrderedScans::Open(Job* job, std::uint64_t index, HostFile* file) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped() && scarce_ && !(IsHead(index) && open_files_ == 0)) drained_cv_.wait(lock);
    ++open_files_;
  }
  if (stopped()) return false;
  if (options_.before_open) options_.before_open(index);
  if (file->Open(job->file)) return true;
  if (!OutOfDescriptors(file->error())) {
    std::lock_guard<std::mutex> lock(mutex_);
    job->error = file->error();
    return false;
  }
  // Out of descriptors: from now on one file at a time, and this one when it
  // is the head and alone; then, if even that fails, once more after the
  // walk has given back the levels it need not hold.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      scarce_ = true;
      --open_files_;
      window_cv_.notify_all();
      while (!stopped() && !(IsHead(index) && open_files_ == 0)) drained_cv_.wait(lock);
      if (attempt == 1 && !walk_finished_) {
        room_wanted_ = true;
        window_cv_.notify_all();
        while (!stopped() && room_wanted_ && !walk_finished_) drained_cv_.wait(lock);
      }
      ++open_files_;
    }
    if (stopped()) return false;
    if (file->Open(job->file)) return true;
    if (!OutOfDescriptors(file->error())) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  job->error = file->error();
  return false;
}

void OrderedScans::Scan(Job* job, std::uint64_t index, FileScanner* scanner) {
  HostFile file;
  std::vector<LineNumber> lines;
  if (Open(job, index, &file)) {
    job->file = HeldFile();  // its directory is no longer needed
    scanner->Scan(
        file,
        [&](LineNumber line) {
          lines.push_back(line);
          return !stopped();
        },
        [&] { return Publish(job, &lines); });
    Publish(job, &lines);
    if (int error = file.error()) {
      std::lock_guard<std::mutex> lock(mutex_);
      job->error = error;
    }
    file.Close();
  }
  job->file = HeldFile();
  std::lock_guard<std::mutex> lock(mutex_);
  --open_files_;
  --unfinished_;
  job->done = true;
  // Wake the output for the head only when something waits on it: the walk
  // for room, or the end; otherwise it looks again within its tick.
  if (IsHead(index) && output_waiting_ && (walker_waiting_ || scarce_ || walk_finished_)) {
    output_cv_.notify_one();
  }
  if (scarce_) {
    window_cv_.notify_all();
    drained_cv_.notify_all();
  }
}

// Hands the lines a worker has found to its job, and waits while the job
// holds more than it may before the output takes them. False once stopped.
bool OrderedScans::Publish(Job* job, std::vector<LineNumber>* lines) {
  if (lines->empty()) return !stopped();
  std::unique_lock<std::mutex> lock(mutex_);
  job->lines.insert(job->lines.end(), lines->begin(), lines->end());
  job->held += lines->size() * LineBytes(job->path);
  lines->clear();
  if (job == jobs_.front().get() && output_waiting_) output_cv_.notify_one();
  while (!stopped() && job->held > options_.held_bytes) {
    if (job == jobs_.front().get() && output_waiting_) output_cv_.notify_one();
    job->worker_waiting = true;
    drained_cv_.wait(lock);
    job->worker_waiting = false;
  }
  return !stopped();
}

WalkEnd OrderedScans::Drain(KeySource& keys, const std::function<WalkStep(unsigned char)>& on_key,
                            SearchOutput& output) {
  std::uint64_t polls_done = 0;
  std::vector<LineNumber> lines;
  for (;;) {
    Job* head = nullptr;
    std::uint64_t target = 0;
    bool finished = false;
    bool done = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (failed_) throw std::bad_alloc();
      if (stopped()) return WalkEnd::kStopped;
      if (!jobs_.empty()) {
        head = jobs_.front().get();
        target = head->polls_before;
      } else {
        target = published_polls_.load(std::memory_order_acquire);
        finished = walk_finished_;
      }
    }
    // The polls the walk made before the head, or before whatever comes next.
    for (; polls_done < target; ++polls_done) {
      unsigned char key;
      if (keys.Poll(&key) && on_key(key) == WalkStep::kStop) {
        Stop();
        return WalkEnd::kStopped;
      }
    }
    if (head == nullptr) {
      if (finished) return stopped() ? WalkEnd::kStopped : WalkEnd::kCompleted;
      std::unique_lock<std::mutex> lock(mutex_);
      if (jobs_.empty() && !walk_finished_ && !failed_ &&
          published_polls_.load(std::memory_order_acquire) == polls_done) {
        output_waiting_ = true;
        output_cv_.wait_for(lock, kOutputTick);
        output_waiting_ = false;
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines.swap(head->lines);
      head->held = 0;
      done = head->done;
      if (head->worker_waiting) drained_cv_.notify_all();
    }
    for (LineNumber line : lines) {
      if (!output.OnMatch(head->path, line)) {
        Stop();
        return WalkEnd::kStopped;
      }
    }
    bool took = !lines.empty();
    lines.clear();
    if (done) {
      if (head->error != 0) output.OnUnreadable(head->what, head->path, head->error);
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.pop_front();
      ++first_index_;
      if (walker_waiting_) window_cv_.notify_all();
      if (scarce_) drained_cv_.notify_all();
      continue;
    }
    if (!took) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!head->done && head->lines.empty() && !failed_ && !stopped()) {
        output_waiting_ = true;
        output_cv_.wait_for(lock, kOutputTick);
        output_waiting_ = false;
      }
    }
  }
}

}  // namespace kotosagu
