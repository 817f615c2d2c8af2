#include "search/ordered_scans.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "walk/host_file.h"

namespace kotosagu {
namespace {

// Blocks read from a file that make it large enough for another worker to
// take the files waiting behind it: a mebibyte.
constexpr int kBlocksOfALargeFile = 16;

// How long a file's first block may take, from the open, before it counts
// as read from a disk: from memory it takes a few tens of microseconds.
constexpr std::chrono::microseconds kSlowStart{60};
// Of the files opened, the share (one in so many) and the least number of
// slow first blocks that make the search read ahead. The first files of a
// search from memory are slow too, as its workers start and make their
// buffers (8 of the first 11 to 40 files, seen at 15 threads), and once
// made, the judgement holds for the search: it takes more than those.
constexpr std::uint64_t kSlowShare = 4;
constexpr std::uint64_t kLeastSlow = 64;
// How far ahead of the file it takes a worker asks for the reads of
// another, where files are read from a disk: more reads in flight than
// workers, as many as a disk serves at once (448 files ahead read the cold
// corpus in 0.17 s where 112 took 0.29 and 128 readers take 0.21).
constexpr std::uint64_t kFilesAdvisedAhead = 448;

}  // namespace

OrderedScans::OrderedScans(const CompiledPattern& pattern, Encoding reading,
                           const OrderedScansOptions& options, SearchOutput& output)
    : pattern_(pattern),
      reading_(reading),
      options_(options),
      output_(output),
      shows_text_(output.ShowsText()),
      slots_(options.window, options.workers, options.directories, progress_),
      polls_(progress_, slots_),
      // Rows that show text are held as their bytes, lines as numbers of
      // a fifth of their rows' size or less: the rows get a quarter of the
      // bound, so that they take no more memory than lines.
      held_(output.ShowsText() ? std::max<size_t>(1, options.held_bytes / 4) : options.held_bytes,
            options.workers, progress_, slots_),
      descriptors_(
          options.one_file_at_a_time, progress_, held_, [this] { workers_.Wake(); },
          [this] { slots_.Wake(); },
          [this](std::uint64_t head) {
            LetGoOfLaterDirectories(head);
            held_.Wake();
          },
          options.before_open),
      workers_(progress_, descriptors_),
      writer_(
          progress_, slots_, held_, polls_, output, [this](std::uint64_t head) { HeadMoved(head); },
          [this] { Stop(); },
          [this] {
            // What workers with tables of their own left to close, now and
            // then, and at once for a head that waits for it.
            if (!DescriptorsLeft()) return;
            CloseLeftDescriptors();
            descriptors_.Wake();
          },
          options.lingers) {}

OrderedScans::~OrderedScans() { Join(); }

bool OrderedScans::Start(
    const std::function<void(KeySource& polls, SharedDescriptors& descriptors)>& walk,
    KeySource& keys, const std::function<WalkStep(unsigned char)>& on_key) {
  polls_.Use(keys, on_key);
  bool started = false;
  // The keyboard's signals stay with this thread, which holds the keyboard.
  keys.StartThreads([&] {
    // The walk first, so that it runs while the first worker starts.
    try {
      walker_ = std::thread([this, walk] {
        try {
          walk(polls_.counter(), *this);
        } catch (const std::bad_alloc&) {
          Fail();
        }
        FinishWalk();
      });
    } catch (const std::system_error&) {
      return;
    }
    started = workers_.Start(options_.workers, [this](int worker) { Work(worker); }) > 0;
    crew_ = started ? kStarted : kNoWorker;
    crew_known_.Wake();
  });
  if (!started) Join();
  return started;
}

void OrderedScans::Stop() {
  progress_.stopped = true;
  workers_.Wake();
  slots_.Wake();
  writer_.Wake();
  descriptors_.Wake();
  held_.Wake();
}

void OrderedScans::Join() {
  Stop();
  if (walker_.joinable()) walker_.join();
  workers_.Join();
  CloseLeftDescriptors();
}

void OrderedScans::Fail() {
  progress_.failed = true;
  Stop();
}

ScanSlot& OrderedScans::NextSlot() {
  // The directories of files done on workers with tables of their own are
  // closed here, before the walk takes more.
  CloseLeftDescriptors();
  // What is filled goes out first, so that the files' directories may be
  // let go of too.
  if (descriptors_.LevelsWanted()) Publish();
  descriptors_.CloseSpareLevels();
  while (!slots_.HasRoomForNext() && !stopped()) {
    // What is filled goes out while the walk waits; and a worker that asks
    // for the walk's spare levels gets them meanwhile, since its file may
    // be the one the window waits for.
    Publish();
    slots_.WaitForRoom([this] { return descriptors_.LevelsWanted(); });
    descriptors_.CloseSpareLevels();
  }
  return slots_.Next(polls_.walk_polls());
}

bool OrderedScans::Scan(const FindRecord& entry, const std::string& path) {
  if (stopped()) return false;
  ScanSlot& slot = NextSlot();
  if (stopped()) return false;
  slot.path = path;
  slot.file = HoldFile(entry);
  slot.message = false;
  slot.what = Unreadable::kFile;
  slots_.Filled(slot.file.descriptor());
  descriptors_.Handed();
  if (descriptors_.one_at_a_time()) return ScanOnWalk() && BetweenDirectories();
  // `published` is the walk's own store: no order to keep with others.
  if (slots_.FilledBatch(progress_.published.load(std::memory_order_relaxed))) {
    return BetweenDirectories();
  }
  return true;
}

// One file open at a time, in walk order, leaves nothing for a worker to do
// beside the walk: handing each file to one and waiting for it to be done
// would cost two wake-ups a file. So the walk scans what no worker has
// taken, its own file last, each once it is the head; a file a worker took
// before is done by that worker meanwhile.
bool OrderedScans::ScanOnWalk() {
  std::uint64_t index;
  // Taken before they are published, so that no worker wakes for them.
  while (!stopped() && workers_.TakeForWalk(slots_.filled(), &index)) {
    Publish();
    ScanSlot& slot = slots_.At(index);
    if (!slot.message) {
      if (!walk_scanner_) walk_scanner_ = std::make_unique<FileScanner>(pattern_, reading_);
      ScanFile(slot, index, walk_scanner_.get(), walk_table_, true);
      continue;
    }
    slot.done = true;
    if (progress_.IsHead(index)) writer_.TryWrite();
  }
  return !stopped();
}

void OrderedScans::ReportUnreadable(Unreadable what, const std::string& path, int error) {
  if (stopped()) return;
  ScanSlot& slot = NextSlot();
  if (stopped()) return;
  slot.path = path;
  slot.file = HeldFile();
  slot.message = true;
  slot.what = what;
  slot.error = error;
  // Done once a worker has passed it, as a file would be: until then its
  // slot is not given back, however soon the writer comes to it.
  slots_.Filled(nullptr);
}

void OrderedScans::Publish() {
  std::uint64_t before = progress_.published.load(std::memory_order_relaxed);
  std::uint64_t filled = slots_.filled();
  if (filled == before) return;
  // The slots first, then the polls before the next one (see the writer).
  progress_.published = filled;
  progress_.published_polls = polls_.walk_polls();
  workers_.WakeFor(filled - before);
}

bool OrderedScans::BetweenDirectories() {
  Publish();
  // With descriptors few, the walk holds none of its own while a file is
  // open: it waits here until every file it handed over is scanned.
  if (descriptors_.one_at_a_time()) descriptors_.WaitUntilAllDone();
  return !stopped();
}

bool OrderedScans::WaitForDescriptors() {
  Publish();
  descriptors_.KeepToOne();
  workers_.Wake();
  // Files handed over keep their directories open until they are opened,
  // and open files until they are scanned: wait until every one is done.
  bool waited = descriptors_.WaitUntilAllDone();
  return waited && !stopped();
}

bool OrderedScans::ReadsFromDisk() {
  if (options_.from_disk || from_disk_.load(std::memory_order_relaxed)) return true;
  const std::uint64_t slow = slow_starts_.load(std::memory_order_relaxed);
  if (slow < kLeastSlow || slow * kSlowShare < opened_.load(std::memory_order_relaxed)) {
    return false;
  }
  from_disk_.store(true, std::memory_order_relaxed);
  return true;
}

void OrderedScans::AdviseAhead(std::uint64_t index, FileTable& table) {
  // The file at `index` lies after the one this worker holds, which is not
  // done: its slot is not given to a later file meanwhile.
  if (index >= progress_.published.load() || descriptors_.one_at_a_time()) return;
  ScanSlot& slot = slots_.At(index);
  if (slot.message || slot.file_use.load() != ScanSlot::kFree) return;
  UseFileAhead(
      slot, [&table](const HeldFile& file) { table.Advise(file); }, ScanSlot::kAdvised);
}

void OrderedScans::LetGoOfLaterDirectories(std::uint64_t head) {
  const std::uint64_t end = progress_.published.load();
  for (std::uint64_t i = head + 1; i < end; ++i) {
    ScanSlot& slot = slots_.At(i);
    if (!slot.message) UseFileAhead(slot, [](HeldFile& file) { LetGoOfDirectory(&file); });
  }
}

void OrderedScans::FinishWalk() {
  while (crew_.load() == kStarting) {
    crew_known_.Sleep([this] { return crew_.load() != kStarting; }, kLongestSleep);
  }
  if (crew_.load() == kNoWorker) return;
  Publish();
  progress_.published_polls = polls_.walk_polls();
  progress_.walk_finished = true;
  workers_.Wake();
  writer_.TryWrite();
  writer_.Wake();
  // The walk's thread has nothing else to do: it scans what is left beside
  // the workers, with no worker to wake or start for a small tree's files.
  Work(workers_.walk_worker());
}

void OrderedScans::Work(int worker) {
  try {
    // The walk's thread, which scans beside the workers once the walk is
    // over, keeps the process's table: its descriptors are the walk's.
    FileTable table(options_.own_tables && worker != workers_.walk_worker());
    FileScanner scanner(pattern_, reading_);
    std::uint64_t index;
    while (workers_.Claim(worker, &index)) {
      if (ReadsFromDisk()) AdviseAhead(index + kFilesAdvisedAhead, table);
      ScanSlot& slot = slots_.At(index);
      if (!slot.message) {
        ScanFile(slot, index, &scanner, table);
      } else {
        slot.done = true;
        if (progress_.IsHead(index)) writer_.TryWrite();
      }
    }
  } catch (const std::bad_alloc&) {
    Fail();
  }
}

void OrderedScans::ScanFile(ScanSlot& slot, std::uint64_t index, FileScanner* scanner,
                            FileTable& table, bool on_walk) {
  HostFile file;
  std::vector<LineNumber> lines;
  std::string rows;  // those of matches with their text
  size_t row_count = 0;
  const auto opening = std::chrono::steady_clock::now();
  bool first = true;
  // Opened again, and scanned from its start, each time its worker gives it
  // back for want of descriptors before it is the head.
  while (descriptors_.Open(slot, index, &file, table, on_walk)) {
    if (first) ++opened_;
    LetGoOfDirectory(&slot.file);  // not needed while the file is open
    const size_t gather = shows_text_ ? held_.BytesToGather() : held_.LinesToGather(slot.path);
    bool given_back = false;
    auto give_back = [&] {
      given_back = descriptors_.GiveBackWanted() && held_.Drop(slot, index, &lines, &rows);
      if (given_back) row_count = 0;
      return given_back;
    };
    // Hands the lines found over, unless the file is to be given back.
    auto go_on = [&] {
      return !give_back() && HandOverAndWait(slot, index, &lines, &rows, &row_count) &&
             !give_back();
    };
    int blocks = 0;
    const std::function<bool()> after_block = [&] {
      if (++blocks == 1 && first && std::chrono::steady_clock::now() - opening > kSlowStart) {
        ++slow_starts_;
      }
      if (blocks % kBlocksOfALargeFile == 0) workers_.GrowBehindLargeFile();
      return go_on();
    };
    if (shows_text_) {
      scanner->ScanText(
          file,
          [&](const MatchText& text) {
            held_.MakeRowRoom(&rows);
            output_.MakeRow(slot.path, text, &rows);
            ++row_count;
            return rows.size() < gather || go_on();
          },
          after_block);
    } else {
      scanner->Scan(
          file,
          [&](LineNumber line) {
            lines.push_back(line);
            return lines.size() < gather || go_on();
          },
          after_block);
    }
    first = false;
    if (!given_back) go_on();
    if (given_back) {
      file.Close();
      table.LetGo();
      descriptors_.GaveBack();
      continue;
    }
    slot.scanned = true;
    slot.bytes_read = scanner->bytes_read();
    if (file.error() != 0) slot.error = file.error();
    file.Close();
    break;
  }
  slot.file = HeldFile();
  descriptors_.Done();
  slot.done = true;
  if (progress_.IsHead(index)) writer_.TryWrite();
  descriptors_.Notify();
}

bool OrderedScans::HandOverAndWait(ScanSlot& slot, std::uint64_t index,
                                   std::vector<LineNumber>* lines, std::string* rows,
                                   size_t* row_count) {
  if (lines->empty() && *row_count == 0) return !stopped();
  if (!lines->empty()) held_.Hold(slot, lines);
  if (*row_count > 0) held_.Hold(slot, rows, *row_count);
  *row_count = 0;
  // At the head, they go out at once, and the scan goes on.
  if (progress_.IsHead(index)) writer_.TryWrite(index);
  // A worker waits within the bound until its file is to be given back.
  return held_.WaitWithinBound(
      slot, index, [this, index] { writer_.TryWrite(index); },
      [this] { return descriptors_.GiveBackWanted(); });
}

void OrderedScans::HeadMoved(std::uint64_t head) {
  // The new head's worker may wait to write its lines.
  if (head < progress_.published.load()) held_.NewHead(slots_.At(head));
  // Room in the window again for a walk that waits for it.
  slots_.HeadMoved(head);
  descriptors_.Notify();
}

}  // namespace kotosagu
