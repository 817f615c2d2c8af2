/*
 * Follows symbolic links through stat, so a link to a directory counts too.
 */
#include <sys/stat.h>

#include "cli/rooted_directory.h"

namespace kotosagu {

std::string RootedDirectoryDrive(std::string_view path) {
  struct stat st;
  return stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "z:" : "";
}

}  // namespace kotosagu
