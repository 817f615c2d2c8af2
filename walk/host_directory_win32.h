// An open directory of the walk as the Windows host keeps it, shared by the
// chain of directories (host_dirs_win32.cc) and the files read from them
// (host_file_win32.cc). Nothing outside those two sees it.
#ifndef KOTOSAGU_WALK_HOST_DIRECTORY_WIN32_H_
#define KOTOSAGU_WALK_HOST_DIRECTORY_WIN32_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kotosagu {

// A held file: its full path, with the prefix.
struct FileHold {
  std::wstring path;
};

struct HostDirectory {
  std::wstring path;                // "\\?\X:\..."; a final backslash only at a root
  std::vector<std::wstring> names;  // the wide names listed, by FindRecord::host_entry
  DWORD volume = 0;                 // identity, to check a level taken up again
  ULONGLONG file_index = 0;
};

// `name` in the directory `directory`.
inline std::wstring Join(const std::wstring& directory, std::wstring_view name) {
  std::wstring path = directory;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

// The errors Wine gives for a POSIX device (433, "a device which does not
// exist") and a link to itself (1921, "the name cannot be resolved"); not
// every MinGW header names them.
inline constexpr DWORD kErrorNoSuchDevice = 433;
inline constexpr DWORD kErrorCantResolveFilename = 1921;

// Whether an open or a look that failed with `error` found nothing of the
// kinds the walk reports: the name is gone, or stands for a device or a
// chain of links without end (as Wine shows POSIX ones), which the walk
// passes over without a word.
inline bool IsNotThere(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == kErrorNoSuchDevice ||
         error == kErrorCantResolveFilename;
}

// A link, junction or mount point: a reparse point that stands for another
// name. Other reparse points (files kept elsewhere by the host) are the
// files themselves. A reparse point without a tag (0, which no reparse
// point has on Windows) is how Wine lists a POSIX link to a directory: a
// link too.
inline bool IsNameLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (tag == 0 || IsReparseTagNameSurrogate(tag));
}

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_DIRECTORY_WIN32_H_
