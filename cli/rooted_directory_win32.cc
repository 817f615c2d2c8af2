#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "cli/rooted_directory.h"
#include "walk/code_page.h"

namespace kotosagu {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string RootedDirectoryDrive(std::string_view path) {
  // Two separators start a network path, whose look-up may wait on the
  // network: not looked at.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return "";
  DWORD attributes = GetFileAttributesW(FromCodePage(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "";
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return "";
  std::wstring current(n, L'\0');
  n = GetCurrentDirectoryW(n, current.data());
  // A working directory on a network share has no drive.
  if (n < 2 || current[1] != L':') return "";
  wchar_t letter = current[0];
  if (letter >= L'A' && letter <= L'Z') letter = static_cast<wchar_t>(letter - L'A' + L'a');
  if (letter < L'a' || letter > L'z') return "";
  return {static_cast<char>(letter), ':'};
}

}  // namespace kotosagu
