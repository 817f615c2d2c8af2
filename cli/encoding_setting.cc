/*
 * Turns the setting's text into an Encoding by folding its case and looking it up in a fixed table
 * of names.
 */
#include "cli/encoding_setting.h"

#include <string>

namespace kotosagu {

const char kEncodingValues[] = "cp932, utf-8, utf-16le, utf-16be, euc-jp or auto";

std::optional<Encoding> EncodingFromSetting(const char* setting) {
  if (setting == nullptr) return Encoding::kCp932;
  std::string name(setting);
  for (char& c : name) {
    // Folded by hand, so the locale has no say: "Shift_JIS" becomes "shift_jis".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Name {
    const char* name;
    Encoding encoding;
  };
  // Names added here must be in small letters, or the folded setting can never equal them.
  static const Name kNames[] = {
      {"", Encoding::kCp932},          {"cp932", Encoding::kCp932},
      {"shift_jis", Encoding::kCp932}, {"shift-jis", Encoding::kCp932},
      {"sjis", Encoding::kCp932},      {"utf-8", Encoding::kUtf8},
      {"utf8", Encoding::kUtf8},       {"utf-16le", Encoding::kUtf16Le},
      {"utf16le", Encoding::kUtf16Le}, {"utf-16be", Encoding::kUtf16Be},
      {"utf16be", Encoding::kUtf16Be}, {"euc-jp", Encoding::kEucJp},
      {"eucjp", Encoding::kEucJp},     {"auto", Encoding::kAuto},
  };
  for (const Name& n : kNames) {
    // The whole string must match, so " auto" with its space finds nothing.
    if (name == n.name) return n.encoding;
  }
  return std::nullopt;
}

}  // namespace kotosagu
