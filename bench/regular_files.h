// The benchmark's helpers: lists the regular files below a directory, in the
// order readdir gives them.
#ifndef KOTOSAGU_BENCH_REGULAR_FILES_H_
#define KOTOSAGU_BENCH_REGULAR_FILES_H_

#include <dirent.h>

#include <string>
#include <vector>

inline void ListRegularFiles(const std::string& dir, std::vector<std::string>* files) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR) {
      ListRegularFiles(path, files);
    } else if (e->d_type == DT_REG) {
      files->push_back(path);
    }
  }
  closedir(d);
}

#endif  // KOTOSAGU_BENCH_REGULAR_FILES_H_
