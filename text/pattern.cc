/*
 * Walks the search text a whole character at a time, so a second byte is never classed as a single
 * byte.
 */
#include "text/pattern.h"

#include "text/byte_classes.h"
#include "text/fold.h"

namespace kotosagu {

std::string CompilePattern(std::string_view search_text) {
  search_text = search_text.substr(0, search_text.find('\0'));
  std::string pattern;
  pattern.reserve(search_text.size());
  for (size_t i = 0; i < search_text.size();) {
    auto b = static_cast<unsigned char>(search_text[i]);
    if (IsLeadByte(b)) {
      if (i + 1 == search_text.size()) {
        pattern += static_cast<char>(b);  // a lone lead byte ends the pattern
        break;
      }
      auto second = static_cast<unsigned char>(search_text[i + 1]);
      auto code = static_cast<CharCode>(b << 8 | second);
      CharCode half = ToSingleByte(code);
      // An unchanged code means no single-byte form; the ideographic space gives 0x20 and is
      // dropped.
      if (half != code) {
        if (half != 0x20) pattern += static_cast<char>(half);
      } else {
        pattern += static_cast<char>(b);
        pattern += static_cast<char>(second);
      }
      i += 2;
      continue;
    }
    if (byte_classes[b] == ByteClass::kUnit) pattern += static_cast<char>(b);
    ++i;
  }
  // Lowering comes last so that folded full-width capitals are lowered too: Ｃ becomes C above,
  // then c here.
  LowerString(pattern.data());
  return pattern;
}

}  // namespace kotosagu
