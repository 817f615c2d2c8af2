// Where a search's results go: the console for the program, a recording in
// tests.
#ifndef KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_
#define KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/feed/match_text.h"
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

  // Whether matches are to be told with their text (OnMatchText) rather
  // than by their line alone (OnMatch). Asked once, as the search starts.
  // By default, they are not.
  virtual bool ShowsText() const { return false; }

  // Where ShowsText: appends to `rows` the row of `match`, a match of the
  // file at `path` with its text (`match.line` is what OnMatch would be
  // told). Called on the thread that scans the file, on many at once: it
  // changes nothing. By default, nothing is appended.
  virtual void MakeRow(const std::string& path, const MatchText& match, std::string* rows) const {
    (void)path, (void)match, (void)rows;
  }
  // Writes `rows`, rows made by MakeRow for the file at `path`, in walk
  // order, that add `count` to those of matches written (the rows of a
  // batch may come in pieces, each but the first with 0). False as for
  // OnMatch. By default, nothing is done.
  virtual bool OnRows(const std::string& path, const std::string& rows, std::size_t count) {
    (void)path, (void)rows, (void)count;
    return true;
  }

  // A file has been read through, `bytes` of it (holes not counted), and
  // all its matches told. By default, nothing is done.
  virtual void OnScanned(std::uint64_t bytes) { (void)bytes; }

  // `what` at `path` (its display path; a drive entry as stored) could not
  // be read, for the reason `error`, an errno value; the search passes over
  // it and goes on.
  virtual void OnUnreadable(Unreadable what, const std::string& path, int error) = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SEARCH_OUTPUT_H_
