// Drive entries on Windows: real drives. "X:\a\b" is that path, "X:" alone
// its root, and "X:a" is relative to the current directory of drive X, as
// GetFullPathNameW resolves it; "\" and "/" both separate. The entry's
// components come upper case from the drive list, with any second byte of a
// double-byte character in "a" to "z" raised as well; a component that the
// file system does not find as given is looked up as the first name in byte
// order whose code page 932 form equals it ignoring that byte-wise case. A
// host path (no drive letter) is relative to the working directory, as
// GetFullPathNameW resolves it, and found as the file system finds it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <string>
#include <string_view>

#include "walk/ascii_case.h"
#include "walk/code_page.h"
#include "walk/drive_entry.h"
#include "walk/host_directory_win32.h"
#include "walk/host_error.h"
#include "walk/host_lookup_win32.h"

namespace kotosagu {
namespace {

// Finds the directory `full` ("X:\..." as GetFullPathNameW gives it) one
// component at a time: each as it is, else the first subdirectory in byte
// order of code page 932 names that equals it ignoring byte-wise ASCII case.
// Returns the prefixed path, or an empty string when a component is not
// found as a directory, with the reason in `error` (an errno value).
std::wstring FindByComponents(const std::wstring& full, int* error) {
  std::wstring path = L"\\\\?\\" + full.substr(0, 3);
  size_t i = 3;
  while (i < full.size()) {
    size_t end = full.find(L'\\', i);
    if (end == std::wstring::npos) end = full.size();
    std::wstring component = full.substr(i, end - i);
    i = end + 1;
    if (component.empty()) continue;
    Identity id;
    std::wstring next = Join(path, component);
    if (IsDirectory(next, &id)) {
      path = next;
      continue;
    }
    std::string wanted = ToCodePage(component);
    std::string best_name;
    std::wstring best;
    ForEachEntry(path, [&](const WIN32_FIND_DATAW& data) {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
      std::string name = ToCodePage(data.cFileName);
      if (EqualsIgnoringAsciiCase(name, wanted) && (best.empty() || name < best_name)) {
        best_name = name;
        best = data.cFileName;
      }
    });
    if (best.empty()) {
      // Something else by that name, or nothing.
      DWORD found = Identify(next, true, &id);
      *error = found == ERROR_SUCCESS ? ENOTDIR : ErrnoOfHostError(found);
      return std::wstring();
    }
    path = Join(path, best);
  }
  return path;
}

std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::wstring();
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return std::wstring();
  full.resize(n);
  return full;
}

// The name on disk of what the full path `prefixed` ("\\?\X:\...") names,
// as the file system spells it; empty when there is nothing by that name.
std::wstring NameOnDisk(const std::wstring& prefixed) {
  WIN32_FIND_DATAW data;
  HANDLE found =
      FindFirstFileExW(prefixed.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return std::wstring();
  FindClose(found);
  return data.cFileName;
}

// `entry` (with "\" for "/") as Explorer shows it: the drive letter upper
// case, and each component that names something spelled as on disk.
std::wstring ShownOnDisk(const std::wstring& entry) {
  std::wstring shown;
  size_t i = 0;
  if (entry.size() >= 2 && entry[1] == L':') {
    shown = {static_cast<wchar_t>(std::towupper(entry[0])), L':'};
    i = 2;
  }
  std::wstring written = shown;  // the entry up to here, to resolve as written
  while (i < entry.size()) {
    if (entry[i] == L'\\') {
      shown += L'\\';
      written += L'\\';
      ++i;
      continue;
    }
    size_t end = entry.find(L'\\', i);
    if (end == std::wstring::npos) end = entry.size();
    std::wstring component = entry.substr(i, end - i);
    written += component;
    if (component != L"." && component != L"..") {
      std::wstring full = FullPath(written);
      std::wstring name = full.empty() ? std::wstring() : NameOnDisk(L"\\\\?\\" + full);
      if (!name.empty()) component = name;
    }
    shown += component;
    i = end;
  }
  return shown;
}

}  // namespace

char HostSeparator() { return '\\'; }

bool OpenDriveEntry(std::string_view drive_entry, EntryKind kind, HostDirectory* level, int* error,
                    std::string* shown) {
  *error = ENOENT;
  std::wstring entry = FromCodePage(drive_entry);
  std::replace(entry.begin(), entry.end(), L'/', L'\\');
  if (shown != nullptr) {
    *shown =
        kind == EntryKind::kHostPath ? std::string(drive_entry) : ToCodePage(ShownOnDisk(entry));
  }
  if (kind == EntryKind::kDrive) {
    if (entry.size() < 2 || entry[1] != L':') return false;
    // The walk puts a backslash between the entry and the names below it,
    // so "X:" alone is the root of its drive, as on DOS.
    if (entry.size() == 2) entry += L'\\';
  }
  if (entry.empty()) return false;
  std::wstring full = FullPath(entry);
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return false;
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  std::wstring path = L"\\\\?\\" + full;
  Identity id;
  if (!IsDirectory(path, &id)) {
    if (kind == EntryKind::kHostPath) {
      DWORD found = Identify(path, true, &id);
      *error = found == ERROR_SUCCESS ? ENOTDIR : ErrnoOfHostError(found);
      return false;
    }
    std::wstring found = FindByComponents(full, error);
    if (found.empty()) return false;
    if (!IsDirectory(found, &id)) {
      *error = ENOTDIR;
      return false;
    }
    path = std::move(found);
  }
  level->path = std::move(path);
  level->volume = id.volume;
  level->file_index = id.file_index;
  return true;
}

}  // namespace kotosagu
