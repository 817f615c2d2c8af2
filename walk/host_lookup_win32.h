// Looking at directories on Windows: listing one's entries and telling what
// a path is. Shared by the chain of directories (host_dirs_win32.cc) and the
// lookup of drive entries (drive_entry_win32.cc); nothing else sees it.
#ifndef KOTOSAGU_WALK_HOST_LOOKUP_WIN32_H_
#define KOTOSAGU_WALK_HOST_LOOKUP_WIN32_H_

#include <string>

// With <windows.h>, as the walk's host files take it.
#include "walk/host_directory_win32.h"

namespace kotosagu {

inline bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Calls `visit(data)` for every entry of the directory `path` other than
// "." and "..". Returns ERROR_SUCCESS, or the host's error when it cannot
// be read (all of it, or from some entry on).
template <typename Visit>
DWORD ForEachEntry(const std::wstring& path, Visit visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(Join(path, L"*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory with nothing in it, not even "." (the root of some file
    // systems), is no failure.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
  }
  do {
    if (!IsDotOrDotDot(data.cFileName)) visit(data);
  } while (FindNextFileW(find, &data));
  DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

// What Identify learns of a path: its attributes and reparse tag, and the
// volume and file index that tell it apart from every other.
struct Identity {
  DWORD attributes = 0;
  DWORD tag = 0;
  DWORD volume = 0;
  ULONGLONG file_index = 0;
};

// Reads the identity of `path`, of a link itself unless `follow`. Returns
// ERROR_SUCCESS or the host's error.
DWORD Identify(const std::wstring& path, bool follow, Identity* id);

// Whether `path` is a directory, following links, with its identity in `id`.
bool IsDirectory(const std::wstring& path, Identity* id);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_LOOKUP_WIN32_H_
