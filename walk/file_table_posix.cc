// A thread's table of open files on POSIX systems. On Linux a thread takes
// one of its own by close_range(CLOSE_RANGE_UNSHARE): a copy of the
// process's table with every descriptor but the standard streams closed in
// it. It copies a directory of the walk into it with pidfd_getfd, through a
// descriptor of the process (pidfd_open) of its own; where that is refused,
// it finds the directory again from the drive entry, as a held file that
// let go of its directory is found. Where the host refuses the table (an
// older kernel, a filter of system calls), or elsewhere than on Linux, the
// thread keeps the process's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

#include "walk/file_table.h"
#include "walk/host_directory_posix.h"

namespace kotosagu {
namespace {

// A table of its own is taken only where the calls on its descriptors can
// be made directly too.
#if defined(SYS_close_range) && defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd) && \
    defined(CLOSE_RANGE_UNSHARE) && defined(SYS_openat) && defined(SYS_read) &&        \
    defined(SYS_close) && defined(SYS_lseek) && defined(SYS_fstat) && defined(SYS_pread64)
#define KOTOSAGU_OWN_TABLES 1
// A table of this thread's own, with only the standard streams in it.
bool TakeOwnTable() {
  return syscall(SYS_close_range, 3u, ~0u, static_cast<unsigned>(CLOSE_RANGE_UNSHARE)) == 0;
}
int OpenProcess() { return static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0u)); }
int CopyDescriptor(int pidfd, int fd) {
  return static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0u));
}
#else
bool TakeOwnTable() { return false; }
int OpenProcess() { return -1; }
int CopyDescriptor(int, int) { return -1; }
#endif

// Whether this thread has a table of its own.
thread_local bool own_table = false;

// The descriptors of the process's table that threads with tables of their
// own let go of, each with the listing that holds it, if any.
struct LeftDescriptors {
  std::mutex mutex;
  std::vector<std::pair<int, DIR*>> left;
  std::atomic<bool> any{false};
};
LeftDescriptors& Left() {
  static LeftDescriptors* left =
      new LeftDescriptors;  // never destroyed: threads may outlive exit's destructors
  return *left;
}

void CloseNow(int fd, DIR* listing) {
  if (listing != nullptr) {
    closedir(listing);
  } else if (fd >= 0) {
    close(fd);
  }
}

}  // namespace

#if defined(KOTOSAGU_OWN_TABLES)
int TableOpenAt(int directory, const char* name, int flags) {
  return own_table ? static_cast<int>(syscall(SYS_openat, directory, name, flags))
                   : openat(directory, name, flags);
}

int TableClose(int fd) { return own_table ? static_cast<int>(syscall(SYS_close, fd)) : close(fd); }

ssize_t TableRead(int fd, void* buffer, size_t size) {
  return own_table ? syscall(SYS_read, fd, buffer, size) : read(fd, buffer, size);
}

ssize_t TableReadAt(int fd, void* buffer, size_t size, off_t offset) {
  return own_table ? syscall(SYS_pread64, fd, buffer, size, offset)
                   : pread(fd, buffer, size, offset);
}

off_t TableSeek(int fd, off_t offset, int whence) {
  return own_table ? static_cast<off_t>(syscall(SYS_lseek, fd, offset, whence))
                   : lseek(fd, offset, whence);
}

int TableStat(int fd, struct stat* st) {
  return own_table ? static_cast<int>(syscall(SYS_fstat, fd, st)) : fstat(fd, st);
}
#else
int TableOpenAt(int directory, const char* name, int flags) {
  return openat(directory, name, flags);
}
int TableClose(int fd) { return close(fd); }
ssize_t TableRead(int fd, void* buffer, size_t size) { return read(fd, buffer, size); }
ssize_t TableReadAt(int fd, void* buffer, size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}
off_t TableSeek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
int TableStat(int fd, struct stat* st) { return fstat(fd, st); }
#endif

int TableAdvise(int fd, off_t offset, off_t length, int advice) {
#if defined(KOTOSAGU_OWN_TABLES) && defined(SYS_fadvise64)
  if (own_table) return syscall(SYS_fadvise64, fd, offset, length, advice) == 0 ? 0 : errno;
#endif
  return posix_fadvise(fd, offset, length, advice);
}

void CloseInProcessTable(int fd, DIR* listing) {
  if (!own_table) {
    CloseNow(fd, listing);
    return;
  }
  LeftDescriptors& left = Left();
  std::lock_guard<std::mutex> lock(left.mutex);
  left.left.emplace_back(fd, listing);
  left.any = true;
}

void CloseLeftDescriptors() {
  LeftDescriptors& left = Left();
  if (own_table || !left.any.load()) return;
  std::vector<std::pair<int, DIR*>> closing;
  {
    std::lock_guard<std::mutex> lock(left.mutex);
    closing.swap(left.left);
    left.any = false;
  }
  for (const auto& [fd, listing] : closing) CloseNow(fd, listing);
}

bool DescriptorsLeft() { return Left().any.load(); }

FileTable::FileTable(bool own) {
  if (!own || !TakeOwnTable()) return;
  own_ = true;
  own_table = true;
  pidfd_ = OpenProcess();
}

FileTable::~FileTable() {
  LetGo();
  if (pidfd_ >= 0) TableClose(pidfd_);
  // The thread keeps its table to its end; what it lets go of from now on
  // is still the process's to close.
}

void FileTable::LetGo() {
  if (kept_ >= 0) TableClose(kept_);
  kept_ = -1;
  kept_place_.reset();
}

int FileTable::DirectoryOf(const HeldFile& file, bool keep) {
  if (file.place_ == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (file.place_ == kept_place_) return kept_;
  if (keep) LetGo();
  // The hold keeps the walk's descriptor open, and the directory it names,
  // while it is copied.
  int directory = -1;
  if (file.hold_ != nullptr && pidfd_ >= 0) directory = CopyDescriptor(pidfd_, file.hold_->fd);
  if (directory < 0 && !OutOfDescriptors(errno)) directory = OpenPlace(*file.place_);
  if (directory >= 0 && keep) {
    kept_ = directory;
    kept_place_ = file.place_;
  }
  return directory;
}

bool FileTable::Open(const HeldFile& file, HostFile* into) {
  if (!own_) return into->Open(file);
  const int directory = DirectoryOf(file, true);
  if (directory >= 0) return into->OpenAt(directory, file);
  const int error = errno;
  into->Close();
  into->error_ = error == ENOENT || error == ENOTDIR || error == ELOOP ? 0 : error;
  return false;
}

void FileTable::Advise(const HeldFile& file) {
  if (!own_) {
    AdviseReadSoon(file);
    return;
  }
  const int directory = DirectoryOf(file, false);
  if (directory < 0) return;
  AdviseReadSoonAt(directory, file.name_);
  if (directory != kept_) TableClose(directory);
}

}  // namespace kotosagu
