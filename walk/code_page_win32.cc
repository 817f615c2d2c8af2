/*
 * Converts with two Windows calls each way: the first, given no buffer, returns the length, and
 * the second fills a string of that size. Empty text returns early, since the calls fail on a
 * length of zero.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "walk/code_page.h"

namespace kotosagu {
namespace {

constexpr UINT kCodePage = 932;

}  // namespace

std::string ToCodePage(std::wstring_view wide, bool* lacks) {
  if (lacks != nullptr) *lacks = false;
  if (wide.empty()) return std::string();
  int size = static_cast<int>(wide.size());
  // Given an explicit length, the call adds no terminating null to the count, so n is the exact
  // string size.
  int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                              nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    BOOL used_default = FALSE;
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr,
                        lacks != nullptr ? &used_default : nullptr);
    if (lacks != nullptr) *lacks = used_default != FALSE;
  }
  return out;
}

std::wstring FromCodePage(std::string_view text) {
  if (text.empty()) return std::wstring();
  int size = static_cast<int>(text.size());
  // n counts wide characters, not bytes: one double-byte character gives 1.
  int n = MultiByteToWideChar(kCodePage, 0, text.data(), size, nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(kCodePage, 0, text.data(), size, out.data(), n);
  return out;
}

}  // namespace kotosagu
