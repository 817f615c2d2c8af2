// Opening and listing directories on POSIX systems, shared by the chain of
// directories (host_dirs_posix.cc) and the lookup of drive entries
// (drive_entry_posix.cc). Nothing outside those two sees it.
#ifndef KOTOSAGU_WALK_HOST_LISTING_POSIX_H_
#define KOTOSAGU_WALK_HOST_LISTING_POSIX_H_

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "walk/host_directory_posix.h"

namespace kotosagu {

// How a directory is opened to be listed or descended into.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// Calls `visit(name, d_type)` for every entry of the directory open as `fd`
// (the walk's level `level`, if it is one) other than "." and "..". Returns
// false when it cannot be read at all. Memory running out is no unreadable
// directory: it throws std::bad_alloc, as the walk's own allocations do.
template <typename Visit>
bool ForEachEntry(int fd, const HostDirectory* level, Visit visit) {
  int copy = OpenFreeing(level, [fd] { return fcntl(fd, F_DUPFD_CLOEXEC, 0); });
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    int error = errno;
    close(copy);
    if (error == ENOMEM) throw std::bad_alloc();
    errno = error;
    return false;
  }
  rewinddir(dir);
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    visit(name, entry->d_type);
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_LISTING_POSIX_H_
