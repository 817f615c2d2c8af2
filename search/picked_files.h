// Where the search object sends what its walk finds to scan: each file its
// selection picks, and each directory that cannot be read, in walk order.
// Either scanned here and now (search/scans_here.h) or handed to workers
// (search/ordered_scans.h); the output sees the same calls either way.
#ifndef KOTOSAGU_SEARCH_PICKED_FILES_H_
#define KOTOSAGU_SEARCH_PICKED_FILES_H_

#include <string>

#include "search/search_output.h"
#include "walk/find_record.h"

namespace kotosagu {

class PickedFiles {
 public:
  virtual ~PickedFiles() = default;

  // The file `entry`, at the display path `path`, is to be scanned. A file
  // that is gone or is not a regular file is passed over; one that cannot
  // be read is reported. False once the search is stopped: the walk ends.
  virtual bool Scan(const FindRecord& entry, const std::string& path) = 0;

  // A directory could not be read, for the reason `error` (an errno value).
  virtual void ReportUnreadable(Unreadable what, const std::string& path, int error) = 0;

  // The walk enters or leaves a directory. False once the search is stopped.
  virtual bool BetweenDirectories() = 0;

  // Whether the search is stopped: the walk should end.
  virtual bool stopped() const = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_PICKED_FILES_H_
