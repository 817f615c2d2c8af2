/*
 * Fills the vector just once, at construction, so pointers Next hands out stay valid.
 */
#include "walk/file_finder.h"

#include "walk/host_dirs.h"

namespace kotosagu {

FileFinder::FileFinder(HostDirectory* directory) {
  if (directory != nullptr) ListDirectory(directory, &records_);
}

const FindRecord* FileFinder::Next() {
  // Abandon makes this true early.
  if (next_ == records_.size()) return nullptr;
  return &records_[next_++];
}

}  // namespace kotosagu
