// An open directory of the walk as the POSIX host keeps it, shared by the
// chain of directories (host_dirs_posix.cc) and the files read from them
// (host_file_posix.cc). Nothing outside those two sees it.
#ifndef KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_
#define KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "walk/host_error.h"

namespace kotosagu {

// A directory's descriptor, closed when the last of its holders lets go:
// the walk's level, and the files held in it to be opened later.
struct FileHold {
  explicit FileHold(int fd) : fd(fd) {}
  ~FileHold() { close(fd); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  const int fd;
};

struct HostDirectory {
  std::shared_ptr<const FileHold> open;  // the descriptor, or null while the level is closed
  dev_t device = 0;                      // identity, to check a reopened level against
  ino_t inode = 0;
  std::string name;  // name in the parent; empty for the drive entry's level
  // Closes the walk's open levels other than the deepest and the drive
  // entry's, for when descriptors run out, or finds room otherwise; false
  // when there was none to be had.
  std::function<bool()> make_room;

  int fd() const { return open ? open->fd : -1; }
};

// Returns `open()`, a new descriptor or -1; when descriptors ran out and
// `level` can find room, tries again after it has, a few times at most (a
// level given back may stay open a while for files held in it, and the
// next call for room then waits for those).
template <typename Open>
int OpenWithRoom(const HostDirectory* level, Open open) {
  int fd = open();
  for (int attempt = 0;
       fd < 0 && OutOfDescriptors(errno) && level != nullptr && level->make_room && attempt < 3;
       ++attempt) {
    int error = errno;
    if (!level->make_room()) {
      errno = error;
      break;
    }
    fd = open();
  }
  return fd;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_
