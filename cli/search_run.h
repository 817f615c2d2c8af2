// The search run: one search from the run request to the last match line.
#ifndef KOTOSAGU_CLI_SEARCH_RUN_H_
#define KOTOSAGU_CLI_SEARCH_RUN_H_

#include "cli/run_request.h"

namespace kotosagu {

// Exit statuses of a run.
enum ExitStatus : int {
  kFoundMatch = 0,  // at least one match line was written; also after the usage text and q
  kNoMatch = 1,     // the search completed without a match
  kFailed = 2,      // a message about the request or a drive entry, or a failure of the program
};

// Creates the search object for the request, hands it the file-name
// specification and then the drive list, writes the message for the first
// of them that is invalid, and otherwise walks the drives with the keyboard
// started, scanning on `threads` threads, writing one line per match to
// standard output, a line on standard error for what cannot be read, and
// the interruption message when q stops the search. Returns the exit
// status: a drive entry that names nothing that can be listed makes it
// kFailed once the search is done, whatever was found.
ExitStatus RunSearch(const RunRequest& request, int threads);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_SEARCH_RUN_H_
