/*
 * Runs a search as a walk whose callbacks pass files and unreadable directories to whatever
 * `files_` points at: the scanner on this thread, or the workers. Where workers are allowed,
 * Search first makes a short, bounded run on this thread unless asked not to, and goes on to
 * threads if that run pauses. A refusal by the current target stops the walk, at a file or at a
 * directory's edge.
 */
#include "search/string_searcher.h"

#include <functional>

#include "search/descriptor_budget.h"

namespace kotosagu {

StringSearcher::StringSearcher(std::string_view search_text, SearchOutput& output, Encoding reading,
                               SearchSource source)
    : output_(output),
      pattern_(search_text, reading, source),
      reading_(reading),
      here_(pattern_, reading, output) {}

StringSearcher::~StringSearcher() = default;

WalkEnd StringSearcher::Search(KeySource& keys, const OrderedScansOptions& asked) {
  OrderedScansOptions parallel = asked;
  parallel.workers = DescriptorBudget::WorkersAllowed(asked.workers);
  if (parallel.workers <= 1) return Run(keys);
  if (!asked.threads_at_once) {
    // A search of a few small files costs what it costs on one thread: the
    // walk scans them here, and hands the rest to the workers once the
    // search proves larger.
    alone_until_ = std::chrono::steady_clock::now() + kAloneFor;
    here_.SetBudget(kAloneBytes);
    alone_ = true;
    WalkEnd end = Run(keys);
    alone_ = false;
    // With the budget still set, the run below without threads would pass over large files
    // unscanned.
    here_.SetBudget(std::nullopt);
    if (end != WalkEnd::kPaused) return end;
  }
  if (parallel.directories == 0) {
    parallel.directories = DescriptorBudget::DirectoriesAllowed(parallel.workers);
  }
  // Everything the threads use lives longer than they do.
  std::function<WalkStep(unsigned char)> on_key = [this](unsigned char key) { return OnKey(key); };
  OrderedScans scans(pattern_, reading_, parallel, output_);
  // Whatever way this ends, the walk scans here again afterwards.
  struct Reset {
    StringSearcher& searcher;
    OrderedScans& scans;
    // The walk's thread reads `files_` in its callbacks, so it is joined before the pointer goes
    // back.
    ~Reset() {
      scans.Join();
      searcher.files_ = &searcher.here_;
    }
  } reset{*this, scans};
  // Set before Start, as the walk's thread may call back at once.
  files_ = &scans;
  if (!scans.Start(
          [this](KeySource& polls, SharedDescriptors& descriptors) { Run(polls, &descriptors); },
          keys, on_key)) {
    // No thread to be had: the walk scans for itself.
    files_ = &here_;
    return Run(keys);
  }
  return scans.Wait();
}

// Takes off one sign at most: "-+a" excludes, and "+a" goes on as the pattern list. An empty
// `spec` counts as unsigned and ends exclusion.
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
  // Looked at before the scan, so that time running out never cuts a file short. Files not picked
  // cost no clock reading.
  if (picked && alone_ && std::chrono::steady_clock::now() >= alone_until_) {
    PauseWalk();
    return;
  }
  if (picked ? !files_->Scan(entry, path) : files_->stopped()) StopWalk();
  // Scan does not answer false for a file over the budget, so the walk pauses here rather than
  // stops.
  if (alone_ && here_.over_budget()) PauseWalk();
}

void StringSearcher::OnEnterDirectory(const FindRecord&, const std::string&) {
  if (!files_->BetweenDirectories()) StopWalk();
}

void StringSearcher::OnLeaveDirectory(const FindRecord&, const std::string&) {
  if (!files_->BetweenDirectories()) StopWalk();
}

void StringSearcher::OnUnreadableDirectory(const std::string& path, bool drive_entry, int error) {
  files_->ReportUnreadable(drive_entry ? Unreadable::kDriveEntry : Unreadable::kDirectory, path,
                           error);
}

WalkStep StringSearcher::OnKey(unsigned char key) {
  return key == 'q' || key == 'Q' ? WalkStep::kStop : WalkStep::kGoOn;
}

}  // namespace kotosagu
