#include "cli/search_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/console.h"
#include "search/string_searcher.h"
#include "walk/keyboard.h"

namespace kotosagu {
namespace {

// "\aファイル名の指定が不正です": the file-name specification is invalid.
constexpr char kBadFileSpec[] =
    "\a\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3"
    "\x82\xC5\x82\xB7";
// "\aドライブ名の指定が不正です": the drive list is invalid.
constexpr char kBadDrives[] =
    "\a\x83\x68\x83\x89\x83\x43\x83\x75\x96\xBC\x82\xCC\x8E\x77\x92\xE8\x82\xAA\x95\x73\x90\xB3"
    "\x82\xC5\x82\xB7";
// "\n処理を中断しました": processing was interrupted.
constexpr char kInterrupted[] =
    "\n\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// Why something could not be read, for its message.
std::string Reason(Unreadable what, int error) {
  switch (error) {
    case ENOENT:
      return what == Unreadable::kFile ? "no such file" : "no such directory";
    case ENOTDIR:
      return "not a directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case ELOOP:
      return "too many levels of symbolic links";
    case EIO:
      return "input/output error";
    case ENOMEM:
      return "out of memory";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 0x20);
      return text;
    }
  }
}

// Match lines go to standard output, what could not be read to standard
// error.
class ConsoleOutput : public SearchOutput {
 public:
  bool OnMatch(const std::string& path, LineNumber line_no) override {
    matched_ = true;
    return WriteMatch(path, static_cast<long long>(line_no));
  }

  void OnUnreadable(Unreadable what, const std::string& path, int error) override {
    WritePathMessage(path, Reason(what, error));
    if (what == Unreadable::kDriveEntry) missing_drive_ = true;
  }

  bool matched() const { return matched_; }
  // Whether a drive entry named nothing that could be listed.
  bool missing_drive() const { return missing_drive_; }

 private:
  bool matched_ = false;
  bool missing_drive_ = false;
};

}  // namespace

ExitStatus RunSearch(const RunRequest& request, int threads) {
  ConsoleOutput output;
  StringSearcher searcher(request.search_text, output);
  if (!searcher.SetFileSpec(request.file_spec)) {
    WriteText(stdout, kBadFileSpec);
    return kFailed;
  }
  if (searcher.ignored_patterns() > 0) {
    std::fprintf(stderr, "kotosagu: more than %zu file-name patterns: the rest are ignored\n",
                 TreeWalker::kMaxPatterns);
  }
  if (!searcher.SetDrives(request.drive_list)) {
    WriteText(stdout, kBadDrives);
    return kFailed;
  }
  if (searcher.ignored_dirs() > 0) {
    std::fprintf(stderr, "kotosagu: more than %zu drive entries: the rest are ignored\n",
                 TreeWalker::kMaxDirs);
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
