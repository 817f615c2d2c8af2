/*
 * Folds ASCII case byte by byte with fixed ranges, whatever the locale; lowering and comparing
 * share one helper.
 */
#include "walk/ascii_case.h"

namespace kotosagu {
namespace {

char LowerAsciiByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

}  // namespace

void UpperAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 0x61 && c <= 0x7A) c = static_cast<char>(c - 0x20);
  }
}

void LowerAscii(std::string* text) {
  for (char& c : *text) c = LowerAsciiByte(c);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Equal sizes keep the one index in range for both texts.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAsciiByte(a[i]) != LowerAsciiByte(b[i])) return false;
  }
  return true;
}

}  // namespace kotosagu
