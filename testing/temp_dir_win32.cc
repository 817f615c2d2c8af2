#include "testing/temp_dir.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "testing/wide_path.h"

namespace kotosagu::testing {
namespace {

// Creates every folder on the way to the last backslash of `path`, a
// prefixed path.
void MakeParents(const std::wstring& path) {
  size_t root = path.find(L'\\', 4);  // after "\\?\X:"
  for (size_t i = path.find(L'\\', root + 1); i != std::wstring::npos;
       i = path.find(L'\\', i + 1)) {
    CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
}

// Removes one entry that is not a directory to be emptied first: a file,
// or a link of either kind, as itself.
bool RemoveEntry(const std::wstring& path, DWORD attributes) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                 : DeleteFileW(path.c_str());
}

}  // namespace

// No memory file system to be had: the system's temporary folder.
std::string MemoryTempBase() { return std::string(); }

// Directories are emptied from the deepest up, from a list of them all, so
// that the depth of the tree costs no stack. A reparse point is removed as
// itself, never entered.
bool RemoveTree(const std::string& path) {
  std::wstring top = LongPath(path);
  DWORD attributes = GetFileAttributesW(top.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return RemoveEntry(top, attributes);
  }
  bool removed = true;
  std::vector<std::wstring> directories{top};
  for (size_t i = 0; i < directories.size(); ++i) {
    std::wstring directory = directories[i];
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = directory + L"\\" + name;
      DWORD a = data.dwFileAttributes;
      if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        directories.push_back(child);
      } else if (!RemoveEntry(child, a)) {
        removed = false;
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  for (size_t i = directories.size(); i-- > 0;) {
    if (!RemoveEntry(directories[i], FILE_ATTRIBUTE_DIRECTORY)) removed = false;
  }
  return removed;
}

TempDir::TempDir(const std::string& base) {
  std::wstring root;
  if (base.empty()) {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    root.assign(temp, n > 0 && n <= MAX_PATH ? n : 0);
  } else {
    root = Wide(base);
  }
  if (!root.empty() && root.back() != L'\\') root += L'\\';
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[64];
    std::swprintf(name, 64, L"kotosagu-test-%lx-%x", GetCurrentProcessId(), ++counter);
    if (CreateDirectoryW((root + name).c_str(), nullptr)) {
      path_ = Narrow(root + name);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "cannot make a temporary folder in " << Narrow(root) << ": error "
                << GetLastError();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    EXPECT_TRUE(RemoveTree(path_)) << "left behind: " << path_;
  }
}

std::string TempDir::Write(const std::string& relative, std::string_view bytes) const {
  std::string full = path_ + "\\" + relative;
  std::wstring wide = LongPath(full);
  MakeParents(wide);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (h == INVALID_HANDLE_VALUE ||
      !WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    ADD_FAILURE() << "cannot write " << full << ": error " << GetLastError();
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return full;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  std::string full = path_ + "\\" + relative;
  std::wstring wide = LongPath(full);
  MakeParents(wide + L"\\");
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ADD_FAILURE() << "cannot make " << full << ": error " << GetLastError();
  }
  return full;
}

}  // namespace kotosagu::testing
