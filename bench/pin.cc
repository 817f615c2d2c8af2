// Keeps every regular file below the directories given in memory while it
// runs: maps each one and locks its pages, so that a host that pages out
// what has not been touched for a while (proactive reclaim) cannot make a
// warm-cache benchmark read from the disk between runs. Prints one line when
// the files are in, then waits until it is killed. Where locking is not
// allowed, says so and ends: the benchmark then runs without it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

static unsigned long long pinned = 0;
static bool refused = false;

static void Pin(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR) {
      Pin(path);
      continue;
    }
    if (e->d_type != DT_REG || refused) continue;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        if (mlock(map, static_cast<size_t>(st.st_size)) == 0) {
          pinned += static_cast<unsigned long long>(st.st_size);
        } else {
          refused = true;
        }
      }
    }
    close(fd);
  }
  closedir(d);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Pin(argv[i]);
  if (refused) {
    std::printf("pin: the host does not allow locking the files in memory; not pinned\n");
    return 0;
  }
  std::printf("pinned %llu bytes in memory\n", pinned);
  std::fflush(stdout);
  pause();
  return 0;
}
