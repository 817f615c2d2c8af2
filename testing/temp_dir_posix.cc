#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testing/subprocess.h"
#include "testing/temp_dir.h"

namespace kotosagu::testing {
namespace {

// Unlinks every entry of the directory `fd` that is not a directory and
// returns the name of a directory left in it, or "" when none is. Sets
// `failed` when an entry cannot be removed or the directory not read.
std::string ClearFiles(int fd, bool* failed) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    *failed = true;
    return std::string();
  }
  std::string subdirectory;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_directory = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_directory) {
      if (unlinkat(fd, name, 0) != 0) *failed = true;
    } else if (subdirectory.empty()) {
      subdirectory = name;
    }
  }
  closedir(dir);
  return subdirectory;
}

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

}  // namespace

std::string MemoryTempBase() {
  struct statfs fs;
  if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::string();
}

// One open directory at a time: down to a directory without
// subdirectories, emptying each on the way; then up one level, removing
// it, and down again from there.
bool RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  chmod(path.c_str(), 0700);
  int fd = open(path.c_str(), kFlags);
  if (fd < 0) return false;
  std::vector<std::string> names;  // the chain from `path` to `fd`
  bool failed = false;
  while (!failed) {
    std::string subdirectory = ClearFiles(fd, &failed);
    if (failed) break;
    if (!subdirectory.empty()) {
      (void)!fchmodat(fd, subdirectory.c_str(), 0700, 0);
      int child = openat(fd, subdirectory.c_str(), kFlags);
      if (child < 0) {
        failed = true;
        break;
      }
      close(fd);
      fd = child;
      names.push_back(subdirectory);
      continue;
    }
    if (names.empty()) break;
    int parent = openat(fd, "..", kFlags);
    close(fd);
    fd = parent;
    failed = fd < 0 || unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0;
    names.pop_back();
  }
  if (fd >= 0) close(fd);
  return !failed && rmdir(path.c_str()) == 0;
}

TempDir::TempDir(const std::string& base) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string root = !base.empty() ? base : tmpdir && *tmpdir ? tmpdir : "/tmp";
  std::string pattern = root + "/kotosagu-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  if (RemoveTree(path_)) return;
  // What is left (a mount, say) is for the tools to try.
  Run({"/bin/chmod", "-R", "u+rwx", path_});
  Run({"/bin/rm", "-rf", path_});
}

std::string TempDir::Write(const std::string& relative, std::string_view bytes) const {
  std::string full = path_ + "/" + relative;
  MakeParents(full);
  FILE* f = std::fopen(full.c_str(), "wb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot write " << full << ": " << std::strerror(errno);
    return full;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return full;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  std::string full = path_ + "/" + relative;
  MakeParents(full + "/");
  return full;
}

}  // namespace kotosagu::testing
