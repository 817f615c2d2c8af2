// Drops the pages of every regular file below the directories given from
// the page cache (POSIX_FADV_DONTNEED, which needs no privileges), so that
// the next search of them reads the disk: a cold cache. Prints the files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "regular_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) ListRegularFiles(argv[i], &files);
  for (const std::string& name : files) {
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  std::printf("%zu\n", files.size());
  return 0;
}
