/*
 * Replaces control characters with "?": wide text is masked unit for unit, while the byte form
 * also folds a two-byte C1 control into one mark.
 */
#include "cli/terminal_text.h"

namespace kotosagu {

std::string PathForTerminal(std::string_view path, bool utf8) {
  std::string shown;
  shown.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    auto b = static_cast<unsigned char>(path[i]);
    if (b < 0x20 || b == 0x7F) {
      shown += '?';
    } else if (utf8 && b == 0xC2 && i + 1 < path.size() &&
               (static_cast<unsigned char>(path[i + 1]) & 0xE0) == 0x80) {
      shown += '?';
      // Skips the pair's second byte, so 0xC2 0x9B gives a single "?".
      ++i;
    } else {
      shown += path[i];
    }
  }
  return shown;
}

std::wstring PathForTerminal(std::wstring_view path) {
  std::wstring shown(path);
  for (wchar_t& c : shown) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = L'?';
  }
  return shown;
}

}  // namespace kotosagu
