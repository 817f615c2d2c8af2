// An open directory of the walk as the POSIX host keeps it, shared by the
// chain of directories (host_dirs_posix.cc) and the files read from them
// (host_file_posix.cc). Nothing outside those two sees it.
#ifndef KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_
#define KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "walk/drive_entry.h"
#include "walk/host_error.h"

namespace kotosagu {

// Closes `fd`, a descriptor of the process's table, or `listing` where it
// is not null (the listing that holds `fd`): at once on a thread that uses
// that table, else, on a thread with a table of its own (file_table.h),
// where that number names another file or none, left for the next thread
// of the process's table that closes what is left (CloseLeftDescriptors).
void CloseInProcessTable(int fd, DIR* listing);

// A directory's descriptor, closed when the last of its holders lets go:
// the walk's level, and the files held in it to be opened later. Where the
// listing that read it keeps it (`listing`, for want of a descriptor to
// hand it back in), it is closed with that listing.
struct FileHold {
  explicit FileHold(int fd) : fd(fd) {}
  ~FileHold() { CloseInProcessTable(fd, listing); }
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  // Both change only while the walk's level is the only holder, as it is
  // listed (host_listing_posix.h).
  int fd;
  DIR* listing = nullptr;
};

// Where a directory of the walk is, for finding it again with none of the
// walk's descriptors: the drive entry found again as the walk first found
// it, then each name down from it, every step the directory the walk saw
// there (its device and inode). Shared by the walk's level and the files
// held in it, it holds no descriptor.
struct DirectoryPlace {
  std::shared_ptr<const DirectoryPlace> parent;  // null for the drive entry's
  std::string name;  // in the parent; for the drive entry's, the entry as the walk was given it
  EntryKind kind = EntryKind::kDrive;  // for the drive entry's: how it is written
  dev_t device = 0;
  ino_t inode = 0;
};

struct HostDirectory {
  std::shared_ptr<FileHold> open;  // the descriptor, or null while the level is closed
  // Where it is: its identity, to check a reopened level against.
  std::shared_ptr<const DirectoryPlace> place;
  // For when descriptors run out: closes the walk's spare levels, or waits
  // for the threads its files went to to give some back; false when there
  // were none to be had.
  std::function<bool()> free_descriptors;

  int fd() const { return open ? open->fd : -1; }
};

// The system calls on the calling thread's descriptors (file_table_posix.cc),
// made directly where it has a table of its own (FileTable): the C
// library's wrappers are where sanitizers and libraries for tests watch the
// process's one table, in which the same numbers name other files or none.
int TableOpenAt(int directory, const char* name, int flags);
int TableClose(int fd);
ssize_t TableRead(int fd, void* buffer, size_t size);
ssize_t TableReadAt(int fd, void* buffer, size_t size, off_t offset);
off_t TableSeek(int fd, off_t offset, int whence);
int TableStat(int fd, struct stat* st);
int TableAdvise(int fd, off_t offset, off_t length, int advice);

// Tells the host that the file `name` in the directory open as `directory`
// will be read soon (host_file_posix.cc), as AdviseReadSoon does.
void AdviseReadSoonAt(int directory, const std::string& name);

// Opens the directory at `place` again, for reading, from nothing the walk
// holds (host_dirs_posix.cc): one descriptor at a time on the way down, and
// a moment two. Returns it, or -1 with errno set: ENOENT where a step finds
// another directory than the walk saw, or none.
int OpenPlace(const DirectoryPlace& place);

// How many times an open that ran out of descriptors asks for some back
// before it fails.
constexpr int kFreeingAttempts = 3;

// Returns `open()`, a new descriptor or -1; when descriptors ran out and
// `level` can free some, tries again after it has, a few times at most (a
// level closed may stay open a while for files held in it, and the next
// call then waits for those).
template <typename Open>
int OpenFreeing(const HostDirectory* level, Open open) {
  int fd = open();
  for (int attempt = 0; fd < 0 && OutOfDescriptors(errno) && level != nullptr &&
                        level->free_descriptors && attempt < kFreeingAttempts;
       ++attempt) {
    int error = errno;
    if (!level->free_descriptors()) {
      errno = error;
      break;
    }
    fd = open();
  }
  return fd;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_DIRECTORY_POSIX_H_
