// Where a search's results go: the console for the program, a recording in
// tests.
#ifndef KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_
#define KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_

#include <string>

#include "text/line_number.h"

namespace kotosagu {

// What the search could not read.
enum class Unreadable {
  kDriveEntry,  // a drive entry that names no directory that can be listed
  kDirectory,   // a directory under the walk
  kFile,        // a file the selection picked
};

class SearchOutput {
 public:
  virtual ~SearchOutput() = default;

  // A match ended on line `line_no` of the file at `path`; 0 when the file
  // had been judged binary before it. False when the output can take
  // nothing more: the search then ends.
  virtual bool OnMatch(const std::string& path, LineNumber line_no) = 0;

  // `what` at `path` (its display path; a drive entry as stored) could not
  // be read, for the reason `error`, an errno value; the search passes over
  // it and goes on.
  virtual void OnUnreadable(Unreadable what, const std::string& path, int error) = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_
