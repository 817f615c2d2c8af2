// Reading files on Windows. A file is opened by its directory's path and
// the wide name it was listed with. A link is refused; any other reparse
// point is read as the file it holds. Holes are asked of the file system
// only for a file that may have them. A file is read until a read returns
// nothing, whatever size it reports.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "walk/host_directory_win32.h"
#include "walk/host_error.h"
#include "walk/host_file.h"

namespace kotosagu {
namespace {

// How much less than its size a file must store to be asked for holes
// without the sparse mark: NTFS frees a sparse file's space in units of
// 64 KiB, and reports a small file kept in its directory record as storing
// nothing at all.
constexpr std::uint64_t kWorthwhileHole = 64 * 1024;

// The full path of `entry`, or an empty one when its directory does not
// know it.
std::wstring PathOf(const FindRecord& entry) {
  const HostDirectory* directory = entry.directory;
  if (directory == nullptr || entry.host_entry >= directory->names.size()) return std::wstring();
  return Join(directory->path, directory->names[entry.host_entry]);
}

// Whether an open of `path` that failed with `error` found nothing to read
// rather than something it may not read: the name is gone, or no longer a
// file (a directory refuses to be opened as one).
bool IsGone(const std::wstring& path, DWORD error) {
  if (IsNotThere(error)) return true;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What an open gave: `handle`, a regular file's, or INVALID_HANDLE_VALUE
// with `error` (0 for a file that is gone or is no file).
struct Opened {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  bool sparse = false;
  int error = 0;
};

// Opens the file at `path` for reading, refusing a link and reading any
// other reparse point as the file it holds.
Opened OpenPath(const std::wstring& path) {
  Opened opened;
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    opened.error = IsGone(path, error) ? 0 : ErrnoOfHostError(error);
    return opened;
  }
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
      DWORD error = GetLastError();
      if (h == INVALID_HANDLE_VALUE && !IsGone(path, error)) opened.error = ErrnoOfHostError(error);
      ok = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
  }
  if (!ok) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return opened;
  }
  opened.handle = h;
  opened.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Holes are looked for in a file marked sparse, and in one that stores
  // kWorthwhileHole less than its size (a file system may keep holes
  // without the mark).
  FILE_STANDARD_INFO standard;
  opened.sparse = (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) ||
                  (opened.size >= kWorthwhileHole &&
                   GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
                   static_cast<std::uint64_t>(standard.AllocationSize.QuadPart) + kWorthwhileHole <=
                       opened.size);
  return opened;
}

}  // namespace

HeldFile HoldFile(const FindRecord& entry) {
  HeldFile held;
  std::wstring path = PathOf(entry);
  if (!path.empty()) held.hold_ = std::make_shared<const FileHold>(FileHold{std::move(path)});
  return held;
}

const void* HeldFile::descriptor() const { return nullptr; }

// A hold keeps the directory's path, no descriptor.
void LetGoOfDirectory(HeldFile*) {}

void AdviseReadSoon(const HeldFile&) {}

HostFile::~HostFile() { Close(); }

bool HostFile::Open(const FindRecord& entry) {
  Close();
  std::wstring path = PathOf(entry);
  if (path.empty()) return false;
  Opened opened = OpenPath(path);
  return Keep(reinterpret_cast<std::intptr_t>(opened.handle), opened.size, opened.sparse,
              opened.error);
}

bool HostFile::Open(const HeldFile& file) {
  Close();
  if (file.hold_ == nullptr) return false;
  Opened opened = OpenPath(file.hold_->path);
  return Keep(reinterpret_cast<std::intptr_t>(opened.handle), opened.size, opened.sparse,
              opened.error);
}

size_t HostFile::Read(unsigned char* buffer, size_t size) {
  if (handle_ == -1 || at_end_) return 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  DWORD n = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &n, nullptr)) {
    DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) error_ = ErrnoOfHostError(error);
    return 0;
  }
  done_ += n;
  // As on POSIX: a read that comes short at or past the size at opening
  // met the end.
  if (n < want && size_ > 0 && done_ >= size_) at_end_ = true;
  return n;
}

// A read with an offset moves the file pointer of a handle opened for
// synchronous reads: it is put back where the reads stand.
size_t HostFile::ReadAt(std::uint64_t offset, unsigned char* buffer, size_t size) {
  if (handle_ == -1) return 0;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at = {};
    const std::uint64_t from = offset + done;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(h, buffer + done, want, &n, &at) || n == 0) break;
    done += n;
  }
  LARGE_INTEGER back;
  back.QuadPart = static_cast<LONGLONG>(done_);
  SetFilePointerEx(h, back, nullptr, FILE_BEGIN);
  return done;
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
  Keep(-1, 0, false, 0);
}

}  // namespace kotosagu
