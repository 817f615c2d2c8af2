#include "walk/host_lookup_win32.h"

namespace kotosagu {

DWORD Identify(const std::wstring& path, bool follow, Identity* id) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = ERROR_SUCCESS;
  if (GetFileInformationByHandle(h, &info)) {
    id->attributes = info.dwFileAttributes;
    id->volume = info.dwVolumeSerialNumber;
    id->file_index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id->tag = 0;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
      id->tag = tag.ReparseTag;
    }
  } else if (GetFileType(h) != FILE_TYPE_DISK) {
    // Opened, but no file or directory (a pipe or a device, as Wine shows
    // POSIX ones): something the walk neither lists nor enters.
    *id = Identity();
  } else {
    error = GetLastError();
  }
  CloseHandle(h);
  // Wine opens a POSIX link as what it names even with the reparse flag, and
  // only the path's own attributes show the link (with no tag).
  if (error == ERROR_SUCCESS && !follow && !(id->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      id->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
  }
  return error;
}

bool IsDirectory(const std::wstring& path, Identity* id) {
  return Identify(path, true, id) == ERROR_SUCCESS && (id->attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kotosagu
