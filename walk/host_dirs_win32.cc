// The chain of directories on Windows.
//
// Drive entries are real drives: "X:\a\b" is that path, "X:" alone its root,
// and "X:a" is relative to the current directory of drive X, as
// GetFullPathNameW resolves it; "\" and "/" both separate. The entry's
// components come upper case from the drive list, with any second byte of a
// double-byte character in "a" to "z" raised as well; a component that the
// file system does not find as given is looked up as the first name in byte
// order whose code page 932 form equals it ignoring that byte-wise case.
//
// Names are code page 932 wherever the walk sees them (the wildcard test and
// the display path). Each directory keeps the wide names it listed, so an
// entry whose name has no code page 932 form is still opened by its own
// name. Levels are full paths with the "\\?\" prefix, which lifts the usual
// path limit up to the host's 32,767 wide characters; each level remembers
// the volume and file index it had, and a level taken up again on the way
// back must still have them. Links, junctions and mount points are passed
// over, which also keeps the walk on the volume of its drive entry.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include "walk/ascii_case.h"
#include "walk/code_page.h"
#include "walk/host_directory_win32.h"
#include "walk/host_dirs.h"
#include "walk/host_error.h"

namespace kotosagu {
namespace {

// The longest path the host takes, in wide characters with the prefix.
constexpr size_t kMaxPath = 32767;

constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;

bool IsDotOrDotDot(const wchar_t* name) {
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

}  // namespace

struct HostWalk::State {
  std::vector<std::unique_ptr<HostDirectory>> levels;
  int error = 0;  // why the last Start, List or Descend failed
};

HostWalk::HostWalk() : state_(std::make_unique<State>()) {}

HostWalk::~HostWalk() = default;

bool HostWalk::Start(std::string_view drive_entry) {
  state_->levels.clear();
  state_->error = ENOENT;
  std::wstring entry = FromCodePage(drive_entry);
  std::replace(entry.begin(), entry.end(), L'/', L'\\');
  if (entry.size() < 2 || entry[1] != L':') return false;
  // The walk puts a backslash between the entry and the names below it, so
  // "X:" alone is the root of its drive, as on DOS.
  if (entry.size() == 2) entry += L'\\';
  std::wstring full = FullPath(entry);
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return false;
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  std::wstring path = L"\\\\?\\" + full;
  Identity id;
  if (!IsDirectory(path, &id)) {
    std::wstring found = FindByComponents(full, &state_->error);
    if (found.empty()) return false;
    if (!IsDirectory(found, &id)) {
      state_->error = ENOTDIR;
      return false;
    }
    path = std::move(found);
  }
  auto level = std::make_unique<HostDirectory>();
  level->path = std::move(path);
  level->volume = id.volume;
  level->file_index = id.file_index;
  state_->levels.push_back(std::move(level));
  return true;
}

bool HostWalk::List(std::vector<FindRecord>* records) {
  if (state_->levels.empty()) return false;
  HostDirectory* directory = state_->levels.back().get();
  if (directory->path.empty()) return false;
  size_t first = records->size();
  DWORD error = ForEachEntry(directory->path, [&](const WIN32_FIND_DATAW& data) {
    // With FILE_ATTRIBUTE_REPARSE_POINT set, dwReserved0 is the reparse tag.
    if (IsNameLink(data.dwFileAttributes, data.dwReserved0)) return;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return;
    FindRecord record;
    record.attributes = static_cast<unsigned char>(data.dwFileAttributes & kDosAttributes);
    record.name = ToCodePage(data.cFileName);
    record.directory = directory;
    record.host_entry = directory->names.size();
    directory->names.emplace_back(data.cFileName);
    records->push_back(std::move(record));
  });
  // Names that share a code page 932 form (each with "?" for a character it
  // lacks) keep an order of their own, by their wide names.
  const std::vector<std::wstring>& names = directory->names;
  std::sort(records->begin() + first, records->end(),
            [&](const FindRecord& a, const FindRecord& b) {
              if (a.name != b.name) return a.name < b.name;
              return names[a.host_entry] < names[b.host_entry];
            });
  if (error == ERROR_SUCCESS) return true;
  state_->error = ErrnoOfHostError(error);
  return false;
}

Descent HostWalk::Descend(const FindRecord& entry) {
  State& s = *state_;
  if (s.levels.empty()) return Descent::kPassedOver;
  HostDirectory* parent = s.levels.back().get();
  if (entry.directory != parent || entry.host_entry >= parent->names.size()) {
    return Descent::kPassedOver;
  }
  std::wstring path = Join(parent->path, parent->names[entry.host_entry]);
  // Room for the "\*" of the listing.
  if (path.size() + 2 >= kMaxPath) return Descent::kPassedOver;
  Identity id;
  DWORD error = Identify(path, false, &id);
  if (IsNotThere(error)) return Descent::kPassedOver;
  if (error != ERROR_SUCCESS) {
    s.error = ErrnoOfHostError(error);
    return Descent::kUnreadable;
  }
  if (!(id.attributes & FILE_ATTRIBUTE_DIRECTORY) || IsNameLink(id.attributes, id.tag) ||
      id.volume != s.levels[0]->volume) {
    return Descent::kPassedOver;
  }
  auto level = std::make_unique<HostDirectory>();
  level->path = std::move(path);
  level->volume = id.volume;
  level->file_index = id.file_index;
  s.levels.push_back(std::move(level));
  return Descent::kEntered;
}

bool HostWalk::Ascend() {
  State& s = *state_;
  if (s.levels.size() < 2) return false;
  s.levels.pop_back();
  const HostDirectory& parent = *s.levels.back();
  // The drive entry's level may be reached through a link; the levels below
  // it never are.
  Identity id;
  return Identify(parent.path, s.levels.size() == 1, &id) == ERROR_SUCCESS &&
         id.volume == parent.volume && id.file_index == parent.file_index;
}

int HostWalk::error() const { return state_->error; }

// Levels hold no descriptors here: there is never room to give back.
bool HostWalk::MakeRoom() { return false; }

void HostWalk::SetRoomWaiter(std::function<bool()>) {}

}  // namespace kotosagu
