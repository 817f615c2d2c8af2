// Reading the files the walk finds: a regular file, open for reading, with
// the holes of a sparse file passed over. One implementation per host
// (host_file_posix.cc, host_file_win32.cc).
#ifndef KOTOSAGU_WALK_HOST_FILE_H_
#define KOTOSAGU_WALK_HOST_FILE_H_

#include <cstddef>
#include <cstdint>

#include "walk/find_record.h"

namespace kotosagu {

// A regular file found by the walk, open for reading.
class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens `entry` in its directory, which must still be open (it is while
  // the entry is handed to a hook), without following a link and without
  // blocking. False when it cannot be opened or is not a regular file. Closes
  // any file opened before.
  bool Open(const FindRecord& entry);

  // Reads up to `size` bytes into `buffer`. Returns how many were read: 0 at
  // the end of the file, on an error, and when nothing is open.
  size_t Read(unsigned char* buffer, size_t size);

  // When the next bytes to read lie in a hole of a sparse file (bytes the
  // file system knows are zeros without storing them), moves past the hole
  // and returns its length; else returns 0 and moves nothing. A host that
  // cannot tell always returns 0, and the zeros are read.
  std::uint64_t SkipHole();

  void Close();

 private:
  std::intptr_t handle_ = -1;  // the host's handle of the open file, or -1
  std::uint64_t size_ = 0;     // the file's size when it was opened
  std::uint64_t done_ = 0;     // bytes read so far
  bool at_end_ = false;        // a short read reached the size: the end, without asking again
  bool sparse_ = false;        // fewer bytes stored than the size: the file may have holes
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_FILE_H_
