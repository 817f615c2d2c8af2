// Reading files on POSIX systems. A file is opened in its directory's
// descriptor by its name, never through a link, and its holes are found with
// SEEK_DATA.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "walk/host_directory_posix.h"
#include "walk/host_file.h"

namespace kotosagu {

HostFile::~HostFile() { Close(); }

bool HostFile::Open(const FindRecord& entry) {
  Close();
  if (entry.directory == nullptr || entry.directory->fd < 0) return false;
  const HostDirectory* directory = entry.directory;
  int fd = OpenWithRoom(directory, [directory, &entry] {
    return openat(directory->fd, entry.name.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  });
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  done_ = 0;
  at_end_ = false;
  sparse_ = static_cast<std::uint64_t>(st.st_blocks) * 512 < size_;
  return true;
}

std::uint64_t HostFile::SkipHole() {
  if (handle_ < 0 || at_end_ || !sparse_) return 0;
  int fd = static_cast<int>(handle_);
  auto here = static_cast<off_t>(done_);
  off_t data = lseek(fd, here, SEEK_DATA);
  if (data < 0) {
    // No data after here: the hole runs to the end of the file. (Any other
    // failure leaves the zeros to be read.)
    if (errno != ENXIO) return 0;
    data = lseek(fd, 0, SEEK_END);
    if (data <= here) return 0;
    at_end_ = true;
  }
  if (data <= here) return 0;
  done_ = static_cast<std::uint64_t>(data);
  return static_cast<std::uint64_t>(data - here);
}

// A read that returns less than asked for, once the file's size at opening
// has been read, is taken as its end, which saves a read per file. A short
// read before that (as a network file system may give) reads on.
size_t HostFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ < 0 || at_end_) return 0;
  for (;;) {
    ssize_t n = read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) {
      done_ += static_cast<std::uint64_t>(n);
      at_end_ = static_cast<size_t>(n) < size && done_ >= size_;
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) return 0;
  }
}

void HostFile::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  at_end_ = false;
}

}  // namespace kotosagu
