// An open directory of the walk as the POSIX host keeps it, shared by the
// chain of directories (host_dirs_posix.cc) and the files read from them
// (host_file_posix.cc). Nothing outside those two sees it.
#ifndef KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_
#define KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_

#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <string>

namespace kotosagu {

struct HostDirectory {
  int fd = -1;       // open descriptor, or -1 while closed
  dev_t device = 0;  // identity, to check a reopened level against
  ino_t inode = 0;
  std::string name;  // name in the parent; empty for the drive entry's level
  // Closes the walk's open levels other than the deepest and the drive
  // entry's, for when descriptors run out; false when none was open.
  std::function<bool()> make_room;
};

// Returns `open()`, a new descriptor or -1; when descriptors ran out and
// `level` can give back others, tries once more after it has.
template <typename Open>
int OpenWithRoom(const HostDirectory* level, Open open) {
  int fd = open();
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && level != nullptr && level->make_room &&
      level->make_room()) {
    fd = open();
  }
  return fd;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_
