// Whether an argument written from the root ("/home/me/doc") names a
// directory of the host, and the drive entry's letter that would name it.
// One implementation per host (rooted_directory_posix.cc,
// rooted_directory_win32.cc).
#ifndef KOTOSAGU_CLI_ROOTED_DIRECTORY_H_
#define KOTOSAGU_CLI_ROOTED_DIRECTORY_H_

#include <string>
#include <string_view>

namespace kotosagu {

// The drive ("z:") that, put before `path` (which starts with "/"), makes a
// drive entry for the directory `path` names; "" when it names none. On
// POSIX every drive names the root, and this is "z:"; on Windows it is the
// working directory's drive, which a path from the root is on.
std::string RootedDirectoryDrive(std::string_view path);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_ROOTED_DIRECTORY_H_
