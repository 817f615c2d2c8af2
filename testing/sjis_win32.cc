// Code page 932 through the host's own converter, by way of UTF-16.
#include "testing/sjis.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include "testing/escape.h"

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

}  // namespace

std::string Sjis(std::string_view utf8) { return Convert(utf8, 932, CP_UTF8); }

std::string Utf8(std::string_view sjis) { return Convert(sjis, CP_UTF8, 932); }

}  // namespace kotosagu::testing
