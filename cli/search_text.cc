#include "cli/search_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/utf8.h"
#include "text/decode/cp932_unicode.h"

namespace kotosagu {
namespace {

// The tag characters mark the language of the text around them and are
// not part of it. Where no Unicode file is read they have no form to be
// found in, and a string is searched without them, as the C library's
// iconv converts it (it writes nothing for them); where Unicode files are
// read, one is a character of its own, as any other the table lacks.
constexpr bool IsTagCharacter(char32_t code) { return code >= 0xE0000 && code <= 0xE007F; }

}  // namespace

SearchText ReadSearchText(const SearchArgument& argument, Encoding encoding) {
  SearchText search;
  std::u32string unicode;
  // Each character's bytes as typed, where the argument came as UTF-8.
  std::vector<std::string_view> typed;
  if (argument.unicode) {
    unicode = *argument.unicode;
  } else if (argument.utf8_locale && IsUtf8(argument.bytes)) {
    const std::string_view bytes = argument.bytes;
    for (std::size_t at = 0, length = 0; at < bytes.size(); at += length) {
      char32_t code = 0;
      DecodeUtf8(bytes.substr(at), &code, &length);
      unicode += code;
      typed.push_back(bytes.substr(at, length));
    }
  } else {
    search.text = argument.bytes;
    return search;
  }
  search.source = SearchSource::kConverted;
  if (ReadsUnicode(encoding)) {
    search.text = Cp932WithOwnCharacters(unicode);
    return search;
  }
  for (std::size_t i = 0; i < unicode.size(); ++i) {
    if (IsTagCharacter(unicode[i])) continue;
    const CharCode code = Cp932FromUnicode(unicode[i]);
    if (code == kNoCp932) {
      UnwritableCharacter refused;
      refused.code = unicode[i];
      if (argument.quote_refused && i < typed.size()) refused.shown = std::string(typed[i]);
      search.text.clear();
      search.refused = std::move(refused);
      return search;
    }
    if (code >= 0x100) search.text += static_cast<char>(code >> 8);
    search.text += static_cast<char>(code & 0xFF);
  }
  return search;
}

}  // namespace kotosagu
