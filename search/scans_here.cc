/*
 * Opens and scans each file on the calling thread and passes its matches straight to the output,
 * whose first refusal is kept in a flag that every later answer to the walk repeats.
 */
#include "search/scans_here.h"

#include "walk/host_file.h"

namespace kotosagu {

ScansHere::ScansHere(const CompiledPattern& pattern, Encoding reading, SearchOutput& output)
    : scanner_(pattern, reading), output_(output), shows_text_(output.ShowsText()) {}

bool ScansHere::Scan(const FindRecord& entry, const std::string& path) {
  HostFile file;
  if (!file.Open(entry)) {
    if (file.error() != 0) output_.OnUnreadable(Unreadable::kFile, path, file.error());
    return !stopped_;
  }
  if (budget_) {
    // A file that just fits is scanned: with 1000 bytes left, one of 1000 leaves 0, while one of
    // 1001 is left over without telling the walk to stop.
    if (file.size() > *budget_) {
      over_budget_ = true;
      return !stopped_;
    }
    *budget_ -= file.size();
  }
  const bool go_on =
      shows_text_
          ? scanner_.ScanText(file,
                              [&](const MatchText& text) {
                                row_.clear();
                                output_.MakeRow(path, text, &row_);
                                return output_.OnRows(path, row_, 1);
                              })
          : scanner_.Scan(file, [&](LineNumber line) { return output_.OnMatch(path, line); });
  // A file can give both calls, the bytes read and then its read error; after a refusal neither is
  // made.
  if (go_on) output_.OnScanned(scanner_.bytes_read());
  if (go_on && file.error() != 0) output_.OnUnreadable(Unreadable::kFile, path, file.error());
  if (!go_on) stopped_ = true;
  return !stopped_;
}

void ScansHere::ReportUnreadable(Unreadable what, const std::string& path, int error) {
  output_.OnUnreadable(what, path, error);
}

}  // namespace kotosagu
