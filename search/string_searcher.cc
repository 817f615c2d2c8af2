#include "search/string_searcher.h"

#include <algorithm>
#include <cstdint>

#include "walk/host_file.h"
#include "walk/host_limits.h"

namespace kotosagu {

StringSearcher::StringSearcher(std::string_view search_text, SearchOutput& output)
    : output_(output), pattern_(search_text), scanner_(pattern_) {}

StringSearcher::~StringSearcher() = default;

namespace {

// How many workers the host's limits leave room for. Each may hold a file
// open and a directory for the next, besides the few dozen levels the walk
// keeps; and each takes address space for its stack and its allocator's
// reserve, besides what one thread needs. Where the limits leave no room,
// fewer workers run, or none, and the walk scans for itself: the same
// results, and the memory running out where one thread's would.
constexpr std::uint64_t kWalkDescriptors = 40;

int WorkersAllowed(int asked) {
  constexpr std::uint64_t kOneThreadSpace = 512ull << 20;
  constexpr std::uint64_t kWorkerSpace = 80ull << 20;
  std::uint64_t files = OpenFileLimit();
  std::uint64_t space = AddressSpaceLimit();
  std::uint64_t room = files > kWalkDescriptors ? (files - kWalkDescriptors) / 2 : 0;
  if (space != UINT64_MAX) {
    room = std::min(room, space > kOneThreadSpace ? (space - kOneThreadSpace) / kWorkerSpace : 0);
  }
  return static_cast<int>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(asked)));
}

// How many directories the files in flight may keep open until workers
// open them: no more than half the descriptors that the walk and the
// workers' open files leave, so that the workers do not run out of them
// where the walk outruns the scans in a tree of many directories.
size_t DirectoriesAllowed(int workers) {
  const std::uint64_t files = OpenFileLimit();
  const std::uint64_t used = kWalkDescriptors + static_cast<std::uint64_t>(workers);
  const std::uint64_t room = files > used ? (files - used) / 2 : 0;
  return static_cast<size_t>(std::clamp<std::uint64_t>(room, 1, SIZE_MAX));
}

}  // namespace

WalkEnd StringSearcher::Search(KeySource& keys, const OrderedScansOptions& asked) {
  OrderedScansOptions threads = asked;
  threads.threads = WorkersAllowed(asked.threads);
  if (threads.threads <= 1) return Run(keys);
  if (threads.directories == 0) threads.directories = DirectoriesAllowed(threads.threads);
  // Everything the threads use lives longer than they do.
  std::function<WalkStep(unsigned char)> on_key = [this](unsigned char key) { return OnKey(key); };
  OrderedScans scans(pattern_, threads);
  workers_ = &scans;
  SetRoomWaiter([&scans] { return scans.WaitForRoom(); });
  // Whatever way this ends, the walk runs alone again afterwards.
  struct Reset {
    StringSearcher& searcher;
    OrderedScans& scans;
    ~Reset() {
      scans.Join();
      searcher.workers_ = nullptr;
      searcher.SetRoomWaiter(nullptr);
    }
  } reset{*this, scans};
  if (!scans.Start([this](KeySource& polls) { Run(polls); }, [this] { return GiveBackLevels(); },
                   keys, on_key, output_)) {
    // No thread to be had: the walk scans for itself.
    workers_ = nullptr;
    SetRoomWaiter(nullptr);
    return Run(keys);
  }
  return scans.Wait();
}

bool StringSearcher::SetFileSpec(std::string_view spec) {
  if (!spec.empty() && spec[0] == '+') {
    exclude_mode_ = false;
    spec.remove_prefix(1);
  } else if (!spec.empty() && spec[0] == '-') {
    exclude_mode_ = true;
    spec.remove_prefix(1);
  } else {
    exclude_mode_ = false;
  }
  return TreeWalker::SetFileSpec(spec);
}

void StringSearcher::OnListedFile(const FindRecord& entry, const std::string& path) {
  OnFile(!exclude_mode_, entry, path);
}

void StringSearcher::OnUnlistedFile(const FindRecord& entry, const std::string& path) {
  OnFile(exclude_mode_, entry, path);
}

void StringSearcher::OnFile(bool picked, const FindRecord& entry, const std::string& path) {
  if (picked) {
    ScanFile(entry, path);
  } else if (workers_ != nullptr && workers_->stopped()) {
    StopWalk();
  }
}

void StringSearcher::OnEnterDirectory(const FindRecord&, const std::string&) { FlushToWorkers(); }

void StringSearcher::OnLeaveDirectory(const FindRecord&, const std::string&) { FlushToWorkers(); }

void StringSearcher::OnUnreadableDirectory(const std::string& path, bool drive_entry, int error) {
  Unreadable what = drive_entry ? Unreadable::kDriveEntry : Unreadable::kDirectory;
  if (workers_ != nullptr) {
    workers_->AddUnreadable(what, path, error);
  } else {
    output_.OnUnreadable(what, path, error);
  }
}

WalkStep StringSearcher::OnKey(unsigned char key) {
  return key == 'q' || key == 'Q' ? WalkStep::kStop : WalkStep::kGoOn;
}

void StringSearcher::FlushToWorkers() {
  if (workers_ != nullptr && !workers_->Flush()) StopWalk();
}

void StringSearcher::ScanFile(const FindRecord& entry, const std::string& path) {
  if (workers_ != nullptr) {
    if (!workers_->AddFile(HoldFile(entry), path)) StopWalk();
    return;
  }
  HostFile file;
  if (!file.Open(entry)) {
    if (file.error() != 0) output_.OnUnreadable(Unreadable::kFile, path, file.error());
    return;
  }
  bool go_on = scanner_.Scan(file, [&](LineNumber line) { return output_.OnMatch(path, line); });
  if (go_on && file.error() != 0) output_.OnUnreadable(Unreadable::kFile, path, file.error());
  if (!go_on) StopWalk();
}

}  // namespace kotosagu
