/*
 * Escapes byte by byte, the backslash too, so that different inputs never give the same text.
 */
#include "testing/escape.h"

#include <cstdio>

namespace kotosagu::testing {

std::string Escape(std::string_view bytes) {
  std::string out;
  // Unsigned, so that 0x82 becomes \x82 without sign extension.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace kotosagu::testing
