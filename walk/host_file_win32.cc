// Reading files on Windows. A file is opened by its directory's path and
// the wide name it was listed with. A link is refused; any other reparse
// point is read as the file it holds. Holes are asked of the file system
// only for a file that may have them.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "walk/host_directory_win32.h"
#include "walk/host_file.h"

namespace kotosagu {
namespace {

// How much less than its size a file must store to be asked for holes
// without the sparse mark: NTFS frees a sparse file's space in units of
// 64 KiB, and reports a small file kept in its directory record as storing
// nothing at all.
constexpr std::uint64_t kWorthwhileHole = 64 * 1024;

}  // namespace

HostFile::~HostFile() { Close(); }

bool HostFile::Open(const FindRecord& entry) {
  Close();
  const HostDirectory* directory = entry.directory;
  if (directory == nullptr || entry.host_entry >= directory->names.size()) return false;
  std::wstring path = Join(directory->path, directory->names[entry.host_entry]);
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Opened as the reparse point itself: a link is refused, any other kind
    // is opened again as the file it holds.
    FILE_ATTRIBUTE_TAG_INFO tag;
    ok = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
         !IsNameLink(info.dwFileAttributes, tag.ReparseTag);
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    if (ok) {
      h = CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      ok = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  }
  if (!ok) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  done_ = 0;
  at_end_ = false;
  // Holes are looked for in a file marked sparse, and in one that stores
  // kWorthwhileHole less than its size (a file system may keep holes
  // without the mark).
  FILE_STANDARD_INFO standard;
  sparse_ =
      (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) ||
      (size_ >= kWorthwhileHole &&
       GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
       static_cast<std::uint64_t>(standard.AllocationSize.QuadPart) + kWorthwhileHole <= size_);
  return true;
}

// A read that returns less than asked for, once the file's size at opening
// has been read, is taken as its end, which saves a read per file.
size_t HostFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ == -1 || at_end_) return 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  DWORD n = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &n, nullptr)) return 0;
  done_ += n;
  at_end_ = n < want && done_ >= size_;
  return n;
}

// The hole is what lies before the first range the file system reports
// stored at or after the next byte to read (FSCTL_QUERY_ALLOCATED_RANGES),
// up to the size at opening. A file system that cannot report ranges is
// not asked again for this file, and its holes are read as zeros.
std::uint64_t HostFile::SkipHole() {
  if (handle_ == -1 || at_end_ || !sparse_ || done_ >= size_) return 0;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  FILE_ALLOCATED_RANGE_BUFFER query;
  query.FileOffset.QuadPart = static_cast<LONGLONG>(done_);
  query.Length.QuadPart = static_cast<LONGLONG>(size_ - done_);
  FILE_ALLOCATED_RANGE_BUFFER first;  // room for one: ERROR_MORE_DATA says there are more
  DWORD returned = 0;
  if (!DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, &first, sizeof first,
                       &returned, nullptr) &&
      !(GetLastError() == ERROR_MORE_DATA && returned >= sizeof first)) {
    sparse_ = false;
    return 0;
  }
  std::uint64_t data =
      returned >= sizeof first ? static_cast<std::uint64_t>(first.FileOffset.QuadPart) : size_;
  if (data <= done_) return 0;
  data = std::min(data, size_);
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(data);
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) {
    sparse_ = false;
    return 0;
  }
  std::uint64_t hole = data - done_;
  done_ = data;
  at_end_ = data == size_;
  return hole;
}

void HostFile::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  at_end_ = false;
}

}  // namespace kotosagu
