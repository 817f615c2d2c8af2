/*
 * Decodes ASCII directly and other sequences through DecodeUtf8At, and checks a whole text by
 * stepping one decoded length at a time.
 */
#include "cli/utf8.h"

#include "text/utf8_step.h"

namespace kotosagu {

bool DecodeUtf8(std::string_view text, char32_t* code, size_t* length) {
  if (text.empty()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (p[0] < 0x80) {
    *code = p[0];
    *length = 1;
    return true;
  }
  char32_t cp;
  int taken = DecodeUtf8At(p, p + text.size(), cp);
  // On refusal neither output is written.
  if (taken <= 0) return false;
  *code = cp;
  *length = static_cast<size_t>(taken);
  return true;
}

bool IsUtf8(std::string_view text) {
  char32_t code;
  size_t length;
  // A taken length is at least 1, so the loop ends; empty text passes.
  for (size_t i = 0; i < text.size(); i += length) {
    if (!DecodeUtf8(text.substr(i), &code, &length)) return false;
  }
  return true;
}

}  // namespace kotosagu
