// The helpers that the tests built for Windows use: Shift-JIS from
// readable UTF-8 through the host's own code page 932 converter, and
// scoped temporary trees made with the wide calls. Paths are
// UTF-8 with backslashes, so that they hold any name the host does, and are
// used with the "\\?\" prefix. Running the program is POSIX only, and so are
// the tests that do it.
#include "testing/test.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/test_win32.h"

namespace kotosagu::testing {
namespace {

// Converts `text` from code page `from` to code page `to` through UTF-16,
// failing the current test when a character has no form in `to`.
std::string Convert(std::string_view text, UINT to, UINT from) {
  if (text.empty()) return std::string();
  int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) {
    ADD_FAILURE() << "cannot read \"" << Escape(text) << "\" in code page " << from;
    return std::string();
  }
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  BOOL lacks = FALSE;
  // The used-default flag is refused for UTF-8.
  BOOL* lacks_flag = to == CP_UTF8 ? nullptr : &lacks;
  DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int m = WideCharToMultiByte(to, flags, wide.data(), n, nullptr, 0, nullptr, lacks_flag);
  std::string out(m > 0 ? m : 0, '\0');
  if (m > 0) WideCharToMultiByte(to, flags, wide.data(), n, out.data(), m, nullptr, lacks_flag);
  if (m <= 0 || lacks) {
    ADD_FAILURE() << "\"" << Escape(text) << "\" has no form in code page " << to;
  }
  return out;
}

std::string FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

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

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  int size = static_cast<int>(utf8.size());
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::wstring LongPath(const std::string& path) {
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return L"\\\\?\\" + wide;
}

std::string Sjis(std::string_view utf8) { return Convert(utf8, 932, CP_UTF8); }

std::string Utf8(std::string_view sjis) { return Convert(sjis, CP_UTF8, 932); }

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
      path_ = FromWide(root + name);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "cannot make a temporary folder in " << FromWide(root) << ": error "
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
