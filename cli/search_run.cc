#include "cli/search_run.h"

#include <chrono>
#include <cstdint>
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

// Match lines go to standard output, in the form the rows are written in,
// what could not be read to standard error.
class ConsoleOutput : public SearchOutput {
 public:
  ConsoleOutput(RowForm form, const RowStyle& style) : form_(form), style_(style) {}

  bool ShowsText() const override { return form_ != RowForm::kDos; }

  bool OnMatch(const std::string& path, LineNumber line_no) override {
    matched_ = true;
    return WriteMatch(path, static_cast<long long>(line_no));
  }

  void MakeRow(const std::string& path, const MatchText& match, std::string* rows) const override {
    AppendMatchRow(form_, style_, RowPath(path), match, rows);
  }

  bool OnRows(const std::string&, const std::string& rows, std::size_t count) override {
    matched_ = true;
    summary_.matches += count;
    return WriteUtf8Output(rows);
  }

  void OnScanned(std::uint64_t bytes) override {
    ++summary_.files;
    summary_.bytes += bytes;
  }

  void OnUnreadable(Unreadable what, const std::string& path, int error) override {
    WriteMessage(AboutPath(path, UnreadableReason(what, error)));
    if (what == Unreadable::kDriveEntry) missing_drive_ = true;
  }

  bool matched() const { return matched_; }
  // Whether a drive entry named nothing that could be listed.
  bool missing_drive() const { return missing_drive_; }
  SearchSummary& summary() { return summary_; }

 private:
  const RowForm form_;
  const RowStyle style_;
  bool matched_ = false;
  bool missing_drive_ = false;
  SearchSummary summary_;
};

// The style of the rows on standard output: a terminal's, in colour
// where `rows` asks for it and the terminal takes it.
RowStyle StyleOfRows(const RowOptions& rows) {
  RowStyle style;
  style.terminal = OutputIsTerminal();
  style.utf8_paths = TerminalShowsUtf8();
  const bool marks = rows.format == RowForm::kLine || rows.format == RowForm::kVimgrep;
  const bool wanted = rows.colour == ColourSetting::kAlways ||
                      (rows.colour == ColourSetting::kAuto && style.terminal && !rows.no_colour);
  style.colour = marks && wanted && TakeColourSequences();
  return style;
}

// Writes one of the program's own texts to standard output, in the form
// of the rows.
bool WriteOwnText(RowForm form, const char* sjis) {
  if (form == RowForm::kDos) return WriteText(stdout, sjis);
  return WriteUtf8Output(MessageRow(form, ProgramTextInUtf8(sjis)));
}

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

ExitStatus RunSearch(const RunRequest& request, int threads, Encoding reading, PathForm form,
                     const RowOptions& rows) {
  const auto started = std::chrono::steady_clock::now();
  if (!request.patterns_argument.empty()) PointOutDirectoryAsPatterns(request.patterns_argument);
  ConsoleOutput output(rows.format, StyleOfRows(rows));
  StringSearcher searcher(request.search_text, output, reading, request.search_source);
  if (!searcher.SetFileSpec(request.file_spec)) {
    WriteOwnText(rows.format, kBadFileSpec);
    return kFailed;
  }
  if (searcher.ignored_patterns() > 0) {
    WriteMessage(IgnoredPatterns(TreeWalker::kMaxPatterns));
  }
  searcher.SetPathForm(form);
  if (!(form == PathForm::kHost ? SetHostDrives(request, &searcher)
                                : searcher.SetDrives(request.drive_list))) {
    WriteOwnText(rows.format, kBadDrives);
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
  // Only q stops a search whose output is sound.
  if (end == WalkEnd::kStopped && !WriteOwnText(rows.format, kInterrupted)) return kFailed;
  if (rows.format == RowForm::kJson) {
    output.summary().seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!WriteUtf8Output(SummaryRow(output.summary()))) return kFailed;
  }
  if (end == WalkEnd::kStopped) return kFoundMatch;
  if (output.missing_drive()) return kFailed;
  return output.matched() ? kFoundMatch : kNoMatch;
}

}  // namespace kotosagu
