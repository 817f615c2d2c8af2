// Reading files on POSIX systems. A file is opened in its directory's
// descriptor by its name, never through a link, and its holes are found with
// SEEK_DATA. It is read until a read returns nothing, whatever size it
// reports: the files under /proc report 0, and a file still being written
// grows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "walk/host_directory_posix.h"
#include "walk/host_file.h"

namespace kotosagu {
namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// Whether an open that failed with `error` found nothing to read rather
// than something it may not read: the entry is gone, or has become a link
// or something else than a file.
bool IsGone(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// What an open gave: `fd`, the descriptor of a regular file, or -1 with
// `error` (0 for a file that is gone or is no file).
struct Opened {
  int fd = -1;
  std::uint64_t size = 0;
  bool sparse = false;
  int error = 0;
};

// Looks at `fd`, just opened (or -1 with errno set), and keeps it only if it
// is a regular file.
Opened Inspect(int fd) {
  Opened opened;
  if (fd < 0) {
    opened.error = IsGone(errno) ? 0 : errno;
    return opened;
  }
  struct stat st;
  bool stated = TableStat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    opened.error = stated ? 0 : errno;
    TableClose(fd);
    return opened;
  }
  opened.fd = fd;
  opened.size = static_cast<std::uint64_t>(st.st_size);
  opened.sparse = static_cast<std::uint64_t>(st.st_blocks) * 512 < opened.size;
  return opened;
}

}  // namespace

HeldFile HoldFile(const FindRecord& entry) {
  HeldFile held;
  if (entry.directory != nullptr) {
    held.hold_ = entry.directory->open;
    held.place_ = entry.directory->place;
  }
  held.name_ = entry.name;
  return held;
}

const void* HeldFile::descriptor() const { return hold_.get(); }

void LetGoOfDirectory(HeldFile* file) {
  if (file->place_ != nullptr) file->hold_.reset();
}

void AdviseReadSoon(const HeldFile& file) {
  if (file.hold_ != nullptr) AdviseReadSoonAt(file.hold_->fd, file.name_);
}

void AdviseReadSoonAt(int directory, const std::string& name) {
  // The start of a large file is enough: the reads that follow it are read
  // ahead by the system as they come.
  constexpr off_t kAdvised = 4 << 20;
  int fd = TableOpenAt(directory, name.c_str(), kFileFlags);
  if (fd < 0) return;
  struct stat st;
  if (TableStat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    TableAdvise(fd, 0, kAdvised, POSIX_FADV_WILLNEED);
  }
  TableClose(fd);
}

HostFile::~HostFile() { Close(); }

bool HostFile::Open(const FindRecord& entry) {
  Close();
  const HostDirectory* directory = entry.directory;
  if (directory == nullptr || directory->fd() < 0) return false;
  Opened opened = Inspect(OpenFreeing(directory, [directory, &entry] {
    return openat(directory->fd(), entry.name.c_str(), kFileFlags);
  }));
  return Keep(opened.fd, opened.size, opened.sparse, opened.error);
}

bool HostFile::Open(const HeldFile& file) {
  Close();
  if (file.hold_ != nullptr) {
    Opened opened = Inspect(openat(file.hold_->fd, file.name_.c_str(), kFileFlags));
    return Keep(opened.fd, opened.size, opened.sparse, opened.error);
  }
  if (file.place_ == nullptr) return false;
  // Its directory found again: one that is gone from where the walk saw
  // it is passed over, as a file gone would be.
  const int directory = OpenPlace(*file.place_);
  if (directory < 0) return Keep(-1, 0, false, IsGone(errno) ? 0 : errno);
  const bool opened = OpenAt(directory, file);
  close(directory);
  return opened;
}

bool HostFile::OpenAt(int directory, const HeldFile& file) {
  Close();
  Opened opened = Inspect(TableOpenAt(directory, file.name_.c_str(), kFileFlags));
  return Keep(opened.fd, opened.size, opened.sparse, opened.error);
}

std::uint64_t HostFile::SkipHole() {
  if (handle_ < 0 || at_end_ || !sparse_) return 0;
  int fd = static_cast<int>(handle_);
  auto here = static_cast<off_t>(done_);
  off_t data = TableSeek(fd, here, SEEK_DATA);
  if (data < 0) {
    // No data after here: the hole runs to the end of the file. (Any other
    // failure leaves the zeros to be read.)
    if (errno != ENXIO) return 0;
    data = TableSeek(fd, 0, SEEK_END);
    if (data <= here) return 0;
    at_end_ = true;
  }
  if (data <= here) return 0;
  done_ = static_cast<std::uint64_t>(data);
  return static_cast<std::uint64_t>(data - here);
}

size_t HostFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ < 0 || at_end_) return 0;
  for (;;) {
    ssize_t n = TableRead(static_cast<int>(handle_), buffer, size);
    if (n >= 0) {
      done_ += static_cast<std::uint64_t>(n);
      // A read that comes short at the size the file had when opened, or
      // past it, met the end: no read more to be told so. A file that grew
      // before it was read fills its reads and is read on; one whose size
      // says nothing (0, as those of the kernel's own file systems) is
      // read until a read gives nothing.
      if (static_cast<size_t>(n) < size && size_ > 0 && done_ >= size_) at_end_ = true;
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) {
      error_ = errno;
      return 0;
    }
  }
}

size_t HostFile::ReadAt(std::uint64_t offset, unsigned char* buffer, size_t size) {
  if (handle_ < 0) return 0;
  size_t done = 0;
  while (done < size) {
    ssize_t n = TableReadAt(static_cast<int>(handle_), buffer + done, size - done,
                            static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

void HostFile::Close() {
  if (handle_ >= 0) TableClose(static_cast<int>(handle_));
  Keep(-1, 0, false, 0);
}

}  // namespace kotosagu
