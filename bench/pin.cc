// Keeps every regular file below the directories given in memory while it
// runs: maps each one and locks its pages, so that a host that pages out
// what has not been touched for a while (proactive reclaim) cannot make a
// warm-cache benchmark read from the disk between runs. Prints one line when
// the files are in, then waits until it is killed. Where locking is not
// allowed, says so and ends: the benchmark then runs without it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "regular_files.h"

static unsigned long long pinned = 0;

// Maps `path` and locks its pages; false where the host refuses locking.
static bool Pin(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return true;
  bool locked = true;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      locked = mlock(map, static_cast<size_t>(st.st_size)) == 0;
      if (locked) pinned += static_cast<unsigned long long>(st.st_size);
    }
  }
  close(fd);
  return locked;
}

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) ListRegularFiles(argv[i], &files);
  bool refused = false;
  for (size_t i = 0; i < files.size() && !refused; ++i) refused = !Pin(files[i]);
  if (refused) {
    std::printf("pin: the host does not allow locking the files in memory; not pinned\n");
    return 0;
  }
  std::printf("pinned %llu bytes in memory\n", pinned);
  std::fflush(stdout);
  pause();
  return 0;
}
