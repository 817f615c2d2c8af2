// The read limit: reads every regular file below the directories given into
// one reused buffer and does nothing with the bytes. With -j N, N processes
// share the files (each takes every Nth one in walk order) and read at once.
// Prints the bytes read.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "regular_files.h"

static unsigned long long ReadShare(const std::vector<std::string>& files, size_t first,
                                    size_t step) {
  static std::vector<char> buffer(64 * 1024);
  unsigned long long total = 0;
  for (size_t i = first; i < files.size(); i += step) {
    int fd = open(files[i].c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0)
      total += static_cast<unsigned long long>(n);
    close(fd);
  }
  return total;
}

int main(int argc, char** argv) {
  int readers = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
    readers = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  std::vector<std::string> files;
  for (int i = first; i < argc; ++i) ListRegularFiles(argv[i], &files);
  if (readers == 1) {
    std::printf("%llu\n", ReadShare(files, 0, 1));
    return 0;
  }
  int pipes[2];
  if (pipe(pipes) != 0) return 1;
  for (int k = 0; k < readers; ++k) {
    if (fork() == 0) {
      unsigned long long total =
          ReadShare(files, static_cast<size_t>(k), static_cast<size_t>(readers));
      (void)!write(pipes[1], &total, sizeof total);
      _exit(0);
    }
  }
  close(pipes[1]);
  unsigned long long total = 0, part;
  while (read(pipes[0], &part, sizeof part) == sizeof part) total += part;
  while (wait(nullptr) > 0) {
  }
  std::printf("%llu\n", total);
  return 0;
}
