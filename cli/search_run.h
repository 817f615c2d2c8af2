// The search run: one search from the run request to the last match line.
#ifndef KOTOSAGU_CLI_SEARCH_RUN_H_
#define KOTOSAGU_CLI_SEARCH_RUN_H_

#include "cli/match_rows.h"
#include "cli/run_request.h"
#include "text/encoding.h"
#include "walk/tree_walker.h"

namespace kotosagu {

// Exit statuses of a run.
enum ExitStatus : int {
  kFoundMatch = 0,  // at least one match line was written; also after the usage text and q
  kNoMatch = 1,     // the search completed without a match
  kFailed = 2,      // a message about the request or a drive entry, or a failure of the program
};

// How the matches are written: KOTOSAGU_FORMAT, KOTOSAGU_COLOR, and
// whether NO_COLOR is set and not empty.
struct RowOptions {
  RowForm format = RowForm::kDos;
  ColourSetting colour = ColourSetting::kAuto;
  bool no_colour = false;
};

// Runs the search `request` asks for on `threads` threads, reading files in
// `reading`, taking drive entries and printing paths in `form`, writing its match lines (as `rows`
// says) and messages to the console; first, where its patterns argument names a directory from the
// root, a message that says so. Returns the exit status, kFailed after a drive entry that names
// nothing, whatever was found.
ExitStatus RunSearch(const RunRequest& request, int threads, Encoding reading = Encoding::kCp932,
                     PathForm form = PathForm::kDos, const RowOptions& rows = RowOptions());

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_SEARCH_RUN_H_
