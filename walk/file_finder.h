// One directory's entries, handed out one at a time, as the walk asks for
// them.
#ifndef KOTOSAGU_WALK_FILE_FINDER_H_
#define KOTOSAGU_WALK_FILE_FINDER_H_

#include <cstddef>
#include <vector>

#include "walk/find_record.h"

namespace kotosagu {

// Lists one directory that the host has open: the constructor reads its
// entries whole, Next hands them out in the host's order (byte order of the
// names on POSIX). A null directory lists nothing.
class FileFinder {
 public:
  explicit FileFinder(HostDirectory* directory);

  // The next entry, or null when the listing is over. The record stays valid
  // as long as the finder.
  const FindRecord* Next();

  // Ends the listing early: Next gives nothing more.
  void Abandon() { next_ = records_.size(); }

 private:
  std::vector<FindRecord> records_;
  size_t next_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_FILE_FINDER_H_
