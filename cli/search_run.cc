#include "cli/search_run.h"

#include <cstdio>
#include <string>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/rooted_directory.h"
#include "search/string_searcher.h"
#include "walk/keyboard.h"
#include "walk/tree_walker.h"

namespace kotosagu {
namespace {

// Match lines go to standard output, what could not be read to standard
// error.
class ConsoleOutput : public SearchOutput {
 public:
  bool OnMatch(const std::string& path, LineNumber line_no) override {
    matched_ = true;
    return WriteMatch(path, static_cast<long long>(line_no));
  }

  void OnUnreadable(Unreadable what, const std::string& path, int error) override {
    WriteMessage(AboutPath(path, UnreadableReason(what, error)));
    if (what == Unreadable::kDriveEntry) missing_drive_ = true;
  }

  bool matched() const { return matched_; }
  // Whether a drive entry named nothing that could be listed.
  bool missing_drive() const { return missing_drive_; }

 private:
  bool matched_ = false;
  bool missing_drive_ = false;
};

// Points out a second argument that names a directory from the root, as
// on a POSIX command line, but gives file-name patterns; only where the
// drive entry it suggests reads as one entry.
void PointOutDirectoryAsPatterns(const std::string& argument) {
  std::string drive = RootedDirectoryDrive(argument);
  if (drive.empty()) return;
  TreeWalker suggested;
  if (suggested.SetDrives(drive + argument) && suggested.dirs().size() == 1) {
    WriteMessage(DirectoryAsPatterns(argument, drive));
  }
}

// Adds the drive arguments of `request` to `searcher` in the host form: an
// argument with a drive letter as a drive list, any other as one host path.
bool SetHostDrives(const RunRequest& request, StringSearcher* searcher) {
  if (request.drive_args.empty()) return false;
  for (const std::string& arg : request.drive_args) {
    const bool drive = arg.size() >= 2 && arg[1] == ':';
    if (!(drive ? searcher->SetDrives(arg) : searcher->AddHostPath(arg))) return false;
  }
  return true;
}

}  // namespace

ExitStatus RunSearch(const RunRequest& request, int threads, Encoding reading, PathForm form) {
  if (!request.patterns_argument.empty()) PointOutDirectoryAsPatterns(request.patterns_argument);
  ConsoleOutput output;
  StringSearcher searcher(request.search_text, output, reading, request.search_source);
  if (!searcher.SetFileSpec(request.file_spec)) {
    WriteText(stdout, kBadFileSpec);
    return kFailed;
  }
  if (searcher.ignored_patterns() > 0) {
    WriteMessage(IgnoredPatterns(TreeWalker::kMaxPatterns));
  }
  searcher.SetPathForm(form);
  if (!(form == PathForm::kHost ? SetHostDrives(request, &searcher)
                                : searcher.SetDrives(request.drive_list))) {
    WriteText(stdout, kBadDrives);
    WriteMessage(DriveEntryForm());
    return kFailed;
  }
  if (searcher.ignored_dirs() > 0) {
    WriteMessage(IgnoredDriveEntries(TreeWalker::kMaxDirs));
  }
  OrderedScansOptions parallel;
  parallel.workers = threads;
  WalkEnd end;
  {
    Keyboard keyboard;
    end = searcher.Search(keyboard, parallel);
  }
  if (OutputFailed()) return kFailed;
  if (end == WalkEnd::kStopped) {
    // Only q stops a search whose output is sound.
    return WriteText(stdout, kInterrupted) ? kFoundMatch : kFailed;
  }
  if (output.missing_drive()) return kFailed;
  return output.matched() ? kFoundMatch : kNoMatch;
}

}  // namespace kotosagu
