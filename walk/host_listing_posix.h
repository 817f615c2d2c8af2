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

// A listing of the directory open as `fd`, which reads through that very
// descriptor and closes it when closed: a listing takes no descriptor of
// its own. Null, with errno set and `fd` still the caller's, when there is
// none. Memory running out is no unreadable directory: it throws
// std::bad_alloc, as the walk's own allocations do (`fd` closed first
// where `close_on_throw`).
inline DIR* OpenListing(int fd, bool close_on_throw) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr && errno == ENOMEM) {
    if (close_on_throw) close(fd);
    throw std::bad_alloc();
  }
  return dir;
}

// Calls `visit(name, d_type)` for every entry that `dir` reads, other than
// "." and "..". False, with errno set, when it could not read them all.
template <typename Visit>
bool ReadEntries(DIR* dir, Visit visit) {
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    visit(name, entry->d_type);
    errno = 0;
  }
  return errno == 0;
}

// Calls `visit` for every entry of the directory open as `fd`, and closes
// `fd`. False, with errno set, when it cannot be read in full.
template <typename Visit>
bool ForEachEntry(int fd, Visit visit) {
  DIR* dir = OpenListing(fd, true);
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  bool read = false;
  try {
    read = ReadEntries(dir, visit);
  } catch (...) {
    closedir(dir);
    throw;
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return read;
}

// Calls `visit` for every entry of the walk's level `level`, open, and held
// by nothing else yet: a level is listed once, as soon as it is opened. It
// is read through the level's own descriptor, so that listing needs none
// more; afterwards the level holds a copy of it where one can be had, and
// else the listing itself, which keeps it open. False, with errno set, when
// the directory cannot be read in full.
template <typename Visit>
bool ListLevel(HostDirectory* level, Visit visit) {
  FileHold& hold = *level->open;
  DIR* dir = OpenListing(hold.fd, false);
  if (dir == nullptr) return false;
  bool read = false;
  try {
    read = ReadEntries(dir, visit);
  } catch (...) {
    hold.listing = dir;
    throw;
  }
  int error = errno;
  int copy = fcntl(hold.fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) {
    closedir(dir);  // and the descriptor it read through
    hold.fd = copy;
  } else {
    hold.listing = dir;
  }
  errno = error;
  return read;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_LISTING_POSIX_H_
