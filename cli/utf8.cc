#include "cli/utf8.h"

namespace kotosagu {

bool DecodeUtf8(std::string_view text, char32_t* code, size_t* length) {
  if (text.empty()) return false;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b = byte(0);
  size_t n = b < 0x80             ? 1
             : (b & 0xE0) == 0xC0 ? 2
             : (b & 0xF0) == 0xE0 ? 3
             : (b & 0xF8) == 0xF0 ? 4
                                  : 0;
  if (n == 0 || text.size() < n) return false;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    c = c << 6 | (byte(i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *code = c;
  *length = n;
  return true;
}

bool IsUtf8(std::string_view text) {
  char32_t code;
  size_t length;
  for (size_t i = 0; i < text.size(); i += length) {
    if (!DecodeUtf8(text.substr(i), &code, &length)) return false;
  }
  return true;
}

}  // namespace kotosagu
