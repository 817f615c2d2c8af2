// The read limit: reads every regular file below a directory into one
// reused buffer and does nothing with the bytes. Prints the bytes read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

static unsigned long long total = 0;
static std::vector<char> buffer(256 * 1024);

static void Walk(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR) {
      Walk(path);
    } else if (e->d_type == DT_REG) {
      int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      ssize_t n;
      while ((n = read(fd, buffer.data(), buffer.size())) > 0)
        total += static_cast<unsigned long long>(n);
      close(fd);
    }
  }
  closedir(d);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Walk(argv[i]);
  std::printf("%llu\n", total);
  return 0;
}
