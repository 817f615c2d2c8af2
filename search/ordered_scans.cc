#include "search/ordered_scans.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "walk/host_error.h"
#include "walk/keyboard.h"

namespace kotosagu {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// How long the caller's thread sleeps at most before it looks again for
// polls that no file's worker will make.
constexpr milliseconds kOutputTick{1};
// How long a worker without a file keeps looking before it sleeps; a walk
// that hands over files steadily then never has to wake it.
constexpr microseconds kWorkerSpin{100};
// The longest any side sleeps before it looks again by itself.
constexpr milliseconds kLongestSleep{20};

// The output bytes that one match line of `path` stands for, as near as the
// bound on held results needs: the path, " (", the digits, ")" and a line
// end.
size_t LineBytes(const std::string& path) { return path.size() + 24; }

size_t PowerOfTwoAtLeast(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// A file, or a message, in walk order. The walk fills a slot, a worker takes
// it (and scans a file), the writer empties it; `done` hands it from the
// worker to the writer, and the slot is not filled again before that.
struct OrderedScans::Job {
  // Set by the walk before the slot is published. (Atomic only because a
  // thread may glance at a slot already taken over for a later file.)
  std::atomic<std::uint64_t> polls_before{0};  // the walk's polls before it
  // The number of the directory it keeps open, counting from 1 in walk
  // order; for a file that keeps none, that of the last one before it.
  std::uint64_t directory = 0;
  std::string path;
  HeldFile file;         // released once a worker has opened it
  bool message = false;  // nothing to scan: `what` and `error` are the message
  Unreadable what = Unreadable::kFile;
  // Set by its worker before `done`.
  int error = 0;  // why it could not be read, or 0
  std::atomic<bool> done{false};
  // Results found and not yet written: under `mutex` until `done`, then the
  // writer's alone.
  std::mutex mutex;
  std::vector<LineNumber> lines;
  size_t held = 0;  // output bytes that `lines` stand for
  std::atomic<bool> has_lines{false};
  std::atomic<bool> waiting{false};  // its worker waits for its lines to be taken
};

OrderedScans::Job& OrderedScans::Slot(std::uint64_t index) const {
  return slots_[index & (capacity_ - 1)];
}

// A walk that waits for room is woken only once a quarter of the window is
// free: it then fills many slots for each time it sleeps, instead of
// waking for every batch the output writes, and the files still in flight
// keep the workers busy meanwhile.
bool OrderedScans::HasRoomToRefill(std::uint64_t head, std::uint64_t end) const {
  return end - head + refill_ <= window_ && HasRoom(head, end, batch_);
}

bool OrderedScans::HasRoom(std::uint64_t head, std::uint64_t end, size_t more) const {
  if (end - head + more > window_) return false;
  if (options_.directories == 0 || head >= end) return true;
  // Counted from the head's directory on: some of them may be closed by
  // now, but none that is open is left out.
  std::uint64_t open = directories_.load() - Slot(head).directory + 1;
  return open + std::min(more, options_.directories) <= options_.directories;
}

// The walk's key source: counts the polls, and never has a key, since keys
// are polled by the output where it passes the same places.
class OrderedScans::PollCounter : public KeySource {
 public:
  explicit PollCounter(OrderedScans& scans) : scans_(scans) {}
  bool Poll(unsigned char*) override {
    ++scans_.polls_;
    // With nothing held back, every poll so far comes before whatever the
    // walk adds next.
    if (scans_.filled_ == scans_.published_.load(std::memory_order_relaxed)) {
      scans_.published_polls_.store(scans_.polls_);
    }
    return false;
  }

 private:
  OrderedScans& scans_;
};

OrderedScans::OrderedScans(const CompiledPattern& pattern, const OrderedScansOptions& options)
    : pattern_(pattern),
      options_(options),
      capacity_(PowerOfTwoAtLeast(options.window != 0
                                      ? options.window
                                      : OrderedScansOptions::kWindowPerWorker *
                                            static_cast<size_t>(std::max(options.threads, 1)))),
      window_(options.window != 0 ? options.window : capacity_),
      held_total_limit_(options.held_bytes * static_cast<size_t>(std::max(options.threads, 1))),
      batch_(std::clamp<size_t>(window_ / 8, 1, 16)),
      refill_(std::max(batch_, window_ / 4)),
      slots_(new Job[capacity_]) {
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
                         const std::function<bool()>& give_back_levels, KeySource& keys,
                         const std::function<WalkStep(unsigned char)>& on_key,
                         SearchOutput& output) {
  give_back_levels_ = give_back_levels;
  keys_ = &keys;
  on_key_ = &on_key;
  output_ = &output;
  bool started = false;
  // The keyboard's signals stay with this thread, which holds the keyboard.
  StartThreadsAwayFromKeys([&] {
    for (int i = 0; i < options_.threads; ++i) {
      try {
        workers_.emplace_back([this, i] { Work(i); });
      } catch (const std::system_error&) {
        break;  // as many as the host gives
      }
    }
    if (workers_.empty()) return;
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
      started = true;
    } catch (const std::system_error&) {
    }
  });
  if (!started) {
    Join();
    workers_.clear();
  }
  return started;
}

void OrderedScans::Stop() {
  stopped_ = true;
  workers_wake_.Wake();
  walker_wake_.Wake();
  end_wake_.Wake();
  {
    std::lock_guard<std::mutex> lock(room_mutex_);
    room_cv_.notify_all();
  }
  drained_wake_.Wake();
}

void OrderedScans::Fail() {
  failed_ = true;
  Stop();
}

template <typename Done>
void OrderedScans::WaitAsWalk(Done done) {
  std::unique_lock<std::mutex> lock(room_mutex_);
  while (!stopped() && !done()) {
    if (room_wanted_) {
      room_wanted_ = false;
      lock.unlock();
      if (give_back_levels_) give_back_levels_();
      lock.lock();
      room_cv_.notify_all();
      continue;
    }
    room_cv_.wait_for(lock, kLongestSleep);
  }
}

// The slot the walk fills next, once the window has room for it.
OrderedScans::Job& OrderedScans::NextSlot() {
  if (!HasRoom(head_.load(), filled_, 1)) {
    Publish();
    walker_waiting_ = true;
    // Room for many files at once, so that the walk and the output do not
    // hand the last slots back and forth.
    walker_wake_.Sleep([&] { return stopped() || HasRoomToRefill(head_.load(), filled_); },
                       kLongestSleep);
    while (!stopped() && !HasRoom(head_.load(), filled_, 1)) {
      walker_wake_.Sleep([&] { return stopped() || HasRoom(head_.load(), filled_, 1); },
                         kLongestSleep);
    }
    walker_waiting_ = false;
  }
  Job& job = Slot(filled_);
  job.polls_before = polls_;
  job.error = 0;
  job.held = 0;
  job.lines.clear();
  job.has_lines = false;
  job.waiting = false;
  return job;
}

bool OrderedScans::AddFile(HeldFile file, std::string path) {
  if (stopped()) return false;
  Job& job = NextSlot();
  if (stopped()) return false;
  const void* directory = file.descriptor();
  if (directory != nullptr && directory != last_directory_) {
    last_directory_ = directory;
    ++directories_;
  }
  job.directory = directories_.load();
  job.path = std::move(path);
  job.file = std::move(file);
  job.message = false;
  job.what = Unreadable::kFile;
  job.done = false;
  ++filled_;
  ++unfinished_;
  if (filled_ - published_.load(std::memory_order_relaxed) >= batch_ || scarce_.load()) {
    return Flush();
  }
  return true;
}

void OrderedScans::AddUnreadable(Unreadable what, std::string path, int error) {
  if (stopped()) return;
  Job& job = NextSlot();
  if (stopped()) return;
  job.directory = directories_.load();
  job.path = std::move(path);
  job.file = HeldFile();
  job.message = true;
  job.what = what;
  job.error = error;
  // Done once a worker has passed it, as a file would be: until then its
  // slot is not given back, however soon the writer comes to it.
  job.done = false;
  ++filled_;
}

void OrderedScans::Publish() {
  std::uint64_t before = published_.load(std::memory_order_relaxed);
  if (filled_ == before) return;
  published_ = filled_;
  published_polls_ = polls_;
  // A worker for each slot handed over, less those already looking for
  // one: where the walk is slower than the scans, it hands over a file or
  // two at a time, which a worker still awake takes without a system call.
  std::uint64_t added = std::min<std::uint64_t>(filled_ - before, 1024);
  workers_wake_.WakeSome(static_cast<int>(added) - looking_.load());
}

bool OrderedScans::Flush() {
  Publish();
  if (scarce_.load()) {
    // With descriptors few, the walk holds none of its own while a file is
    // open: it waits here until every file it handed over is scanned.
    WaitAsWalk([&] { return unfinished_.load() == 0; });
  }
  return !stopped();
}

bool OrderedScans::WaitForRoom() {
  Publish();
  scarce_ = true;
  workers_wake_.Wake();
  // Files handed over keep their directories open until they are opened,
  // and open files until they are scanned: wait until every one is done.
  bool waited = unfinished_.load() > 0;
  WaitAsWalk([&] { return unfinished_.load() == 0; });
  return waited && !stopped();
}

void OrderedScans::FinishWalk() {
  Publish();
  published_polls_ = polls_;
  walk_finished_ = true;
  workers_wake_.Wake();
  TryWrite();
  end_wake_.Wake();
}

void OrderedScans::Work(int worker) {
  try {
    FileScanner scanner(pattern_);
    std::uint64_t index;
    while (Claim(worker, &index)) {
      Job& job = Slot(index);
      if (!job.message) {
        Scan(job, index, &scanner);
      } else {
        job.done = true;
        if (IsHead(index)) TryWrite();
      }
    }
  } catch (const std::bad_alloc&) {
    Fail();
  }
}

// Takes the oldest slot no worker has taken yet. False once stopped, when
// the walk is over and every slot is taken, and for every worker but the
// first once descriptors are few (one file at a time is all there is room
// for, and the others would only wait their turn).
bool OrderedScans::Claim(int worker, std::uint64_t* index) {
  // Counted in `looking_` while awake here, so that the walk wakes no one
  // for a file that a worker already looking will take.
  struct Looking {
    explicit Looking(std::atomic<int>& count) : count(count) { ++count; }
    ~Looking() { --count; }
    std::atomic<int>& count;
  } looking(looking_);
  auto spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  for (unsigned turn = 0;; ++turn) {
    if (stopped() || (worker != 0 && scarce_.load())) return false;
    std::uint64_t next = next_take_.load();
    if (next < published_.load()) {
      if (next_take_.compare_exchange_weak(next, next + 1)) {
        *index = next;
        return true;
      }
      continue;
    }
    if (walk_finished_.load() && next_take_.load() >= published_.load()) return false;
    if (turn % 16 != 15 || std::chrono::steady_clock::now() < spin_until) {
      std::this_thread::yield();
      continue;
    }
    // Not looking while asleep. The walk stores what it hands over before
    // it counts the workers looking, and this worker stops looking before
    // it checks for files once more and sleeps: so either the walk wakes
    // it, or it sees the files.
    --looking_;
    workers_wake_.Sleep(
        [&] {
          return stopped() || walk_finished_.load() || next_take_.load() < published_.load() ||
                 (worker != 0 && scarce_.load());
        },
        kLongestSleep);
    ++looking_;
    spin_until = std::chrono::steady_clock::now() + kWorkerSpin;
  }
}

// Opens the job's file, keeping to one open file at a time, the head's,
// while descriptors are few. Returns with the file open, or false with the
// reason in job.error (0 for a file that is simply gone). Counts the file
// in open_files_ either way; the caller takes it out.
bool OrderedScans::Open(Job& job, std::uint64_t index, HostFile* file) {
  auto my_turn = [&] { return stopped() || (IsHead(index) && open_files_.load() == 0); };
  if (scarce_.load()) {
    std::unique_lock<std::mutex> lock(room_mutex_);
    while (!my_turn()) room_cv_.wait_for(lock, kLongestSleep);
  }
  ++open_files_;
  if (stopped()) return false;
  if (options_.before_open) options_.before_open(index);
  if (file->Open(job.file)) return true;
  if (!OutOfDescriptors(file->error())) {
    job.error = file->error();
    return false;
  }
  // Out of descriptors: from now on one file at a time, and this one when it
  // is the head and alone; then, if even that fails, once more after the
  // walk has given back the levels it need not hold.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::unique_lock<std::mutex> lock(room_mutex_);
      scarce_ = true;
      workers_wake_.Wake();
      --open_files_;
      room_cv_.notify_all();
      while (!my_turn()) room_cv_.wait_for(lock, kLongestSleep);
      if (attempt == 1 && !walk_finished_.load()) {
        room_wanted_ = true;
        room_cv_.notify_all();
        while (!stopped() && room_wanted_ && !walk_finished_.load()) {
          room_cv_.wait_for(lock, kLongestSleep);
        }
      }
      ++open_files_;
    }
    if (stopped()) return false;
    if (file->Open(job.file)) return true;
    if (!OutOfDescriptors(file->error())) break;
  }
  job.error = file->error();
  return false;
}

void OrderedScans::Scan(Job& job, std::uint64_t index, FileScanner* scanner) {
  HostFile file;
  std::vector<LineNumber> lines;
  if (Open(job, index, &file)) {
    job.file = HeldFile();  // its directory is no longer needed
    const size_t line_bytes = LineBytes(job.path);
    const size_t hand_at = std::max<size_t>(1, options_.held_bytes / 4 / line_bytes);
    scanner->Scan(
        file,
        [&](LineNumber line) {
          lines.push_back(line);
          return lines.size() < hand_at || Hand(job, index, &lines);
        },
        [&] { return Hand(job, index, &lines); });
    Hand(job, index, &lines);
    if (file.error() != 0) job.error = file.error();
    file.Close();
  }
  job.file = HeldFile();
  --open_files_;
  --unfinished_;
  job.done = true;
  if (IsHead(index)) TryWrite();
  if (scarce_.load()) {
    std::lock_guard<std::mutex> lock(room_mutex_);
    room_cv_.notify_all();
  }
}

// Hands the lines a worker has found to its job, which writes them at once
// when it is the head, and waits while its job holds more than it may, or
// the files not at the head hold more than they may together. False once
// stopped.
bool OrderedScans::Hand(Job& job, std::uint64_t index, std::vector<LineNumber>* lines) {
  if (lines->empty()) return !stopped();
  size_t bytes = lines->size() * LineBytes(job.path);
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.lines.insert(job.lines.end(), lines->begin(), lines->end());
    job.held += bytes;
    held_total_ += bytes;
    job.has_lines = true;
  }
  lines->clear();
  if (IsHead(index)) TryWrite();
  auto held = [&] {
    std::lock_guard<std::mutex> lock(job.mutex);
    return job.held;
  };
  auto may_go_on = [&] {
    return stopped() || (held() <= options_.held_bytes &&
                         (IsHead(index) || held_total_.load() <= held_total_limit_));
  };
  if (may_go_on()) return !stopped();
  // Once stopped, a worker not at the head goes on only when what all hold
  // is down to half the bound, so that one write does not wake every one.
  auto may_resume = [&] {
    return stopped() || (held() <= options_.held_bytes &&
                         (IsHead(index) || held_total_.load() <= held_total_limit_ / 2));
  };
  job.waiting = true;
  while (!may_resume()) {
    // Become the head meanwhile: write them.
    if (IsHead(index)) TryWrite();
    drained_wake_.Sleep(may_resume, kLongestSleep);
  }
  job.waiting = false;
  return !stopped();
}

void OrderedScans::TryWrite() {
  for (;;) {
    // Whoever holds the baton sees, after it lets go, whatever made this
    // call: so either this thread writes it, or the holder does.
    if (baton_.exchange(true)) return;
    WriteReady();
    baton_ = false;
    if (!Ready()) return;
  }
}

bool OrderedScans::Ready() {
  if (stopped() || ended_.load()) return false;
  std::uint64_t head = head_.load();
  if (head < published_.load()) {
    Job& job = Slot(head);
    return job.done.load() || job.has_lines.load() || polls_done_.load() < job.polls_before;
  }
  return polls_done_.load() < published_polls_.load() || walk_finished_.load();
}

bool OrderedScans::PollUpTo(std::uint64_t target) {
  for (std::uint64_t done = polls_done_.load(); done < target; polls_done_ = ++done) {
    unsigned char key;
    if (keys_->Poll(&key) && (*on_key_)(key) == WalkStep::kStop) {
      polls_done_ = done + 1;
      return false;
    }
  }
  return true;
}

void OrderedScans::End(WalkEnd end) {
  if (!ended_.load()) end_ = end;
  ended_ = true;
  if (end == WalkEnd::kStopped) Stop();
  end_wake_.Wake();
}

void OrderedScans::WriteReady() {
  while (!stopped() && !ended_.load()) {
    // Read before the slots: the polls published then all come before any
    // file not yet seen below.
    std::uint64_t polls_ready = published_polls_.load();
    std::uint64_t head = head_.load();
    if (head >= published_.load()) {
      bool finished = walk_finished_.load();
      if (finished) polls_ready = published_polls_.load();  // the walk's last count
      if (!PollUpTo(polls_ready)) return End(WalkEnd::kStopped);
      if (finished && head >= published_.load()) End(WalkEnd::kCompleted);
      return;
    }
    Job& job = Slot(head);
    // The polls the walk made before this file.
    if (!PollUpTo(job.polls_before)) return End(WalkEnd::kStopped);
    bool done = job.done.load();
    size_t taken = 0;
    if (done) {
      // The worker is done with it: its lines are the writer's now.
      writing_.swap(job.lines);
      taken = job.held;
      job.held = 0;
    } else if (job.has_lines.load()) {
      std::lock_guard<std::mutex> lock(job.mutex);
      writing_.swap(job.lines);
      taken = job.held;
      job.held = 0;
      job.has_lines = false;
    }
    if (taken > 0) {
      size_t before = held_total_.fetch_sub(taken);
      // Wake the head's worker, when it waits for these, and the others
      // once what all hold is down to half the bound.
      if (job.waiting.load() ||
          (before > held_total_limit_ / 2 && before - taken <= held_total_limit_ / 2)) {
        drained_wake_.Wake();
      }
    }
    for (LineNumber line : writing_) {
      if (!output_->OnMatch(job.path, line)) return End(WalkEnd::kStopped);
    }
    writing_.clear();
    if (!done) return;  // its worker writes the rest
    if (job.error != 0) output_->OnUnreadable(job.what, job.path, job.error);
    head_ = head + 1;
    // The new head's worker may wait to write its lines.
    if (head + 1 < published_.load() && Slot(head + 1).waiting.load()) drained_wake_.Wake();
    // Room in the window again for a walk that waits for it.
    if (walker_waiting_.load() && HasRoomToRefill(head + 1, published_.load())) {
      walker_wake_.Wake();
    }
    if (scarce_.load()) {
      std::lock_guard<std::mutex> lock(room_mutex_);
      room_cv_.notify_all();
    }
  }
}

WalkEnd OrderedScans::Wait() {
  for (;;) {
    TryWrite();
    if (failed_.load()) throw std::bad_alloc();
    if (ended_.load() && !baton_.load()) {
      // The baton's last holder is out: its writes are all made.
      while (baton_.exchange(true)) std::this_thread::yield();
      WalkEnd end = end_;
      baton_ = false;
      return end;
    }
    if (stopped()) return WalkEnd::kStopped;
    end_wake_.Sleep([&] { return stopped() || ended_.load(); }, kOutputTick);
    keys_->Tend();
  }
}

}  // namespace kotosagu
