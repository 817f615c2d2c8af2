// Scoped temporary trees for the tests, and the removal of a tree. One
// implementation per host (temp_dir_posix.cc, temp_dir_win32.cc); on
// Windows the paths are UTF-8 with backslashes, used with the "\\?\"
// prefix, so that they hold any name and length the host does.
#ifndef KOTOSAGU_TESTING_TEMP_DIR_H_
#define KOTOSAGU_TESTING_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace kotosagu::testing {

// A directory under the system's temporary folder (or under `base` when
// given), removed with everything in it when the object is destroyed.
class TempDir {
 public:
  explicit TempDir(const std::string& base = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `bytes` to the file `relative` below the directory, creating the
  // folders on the way. Returns the file's full path.
  std::string Write(const std::string& relative, std::string_view bytes) const;

  // Creates the folder `relative` (and its parents). Returns its full path.
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// A folder on a memory file system (/dev/shm) for TempDir's base, where
// deep or wide trees and the holes of sparse files cost little to make,
// read and remove; "" (the system's temporary folder) when there is none,
// as on Windows. Not for files of much data: such a folder may be small.
std::string MemoryTempBase();

// Removes the directory `path` and everything below it, links as links,
// so that neither depth nor path length bounds it. Returns false when
// something could not be removed.
bool RemoveTree(const std::string& path);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_TEMP_DIR_H_
