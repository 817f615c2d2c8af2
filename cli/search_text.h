// The search string, from what the console read of it to the text the
// pattern is compiled from: converted once, by text/'s table, the same on
// every host, after KOTOSAGU_ENCODING is read.
#ifndef KOTOSAGU_CLI_SEARCH_TEXT_H_
#define KOTOSAGU_CLI_SEARCH_TEXT_H_

#include <optional>
#include <string>

#include "text/encoding.h"
#include "text/search_source.h"

namespace kotosagu {

// The search string as the console read it, unconverted.
struct SearchArgument {
  // On POSIX: the argument's bytes, and whether the locale is UTF-8. Valid
  // UTF-8 in a UTF-8 locale is Unicode; anything else (raw Shift-JIS from a
  // script, any argument in another locale) is code page 932 bytes.
  std::string bytes;
  bool utf8_locale = false;
  // On Windows: the argument as Unicode, from the wide command line, a lone
  // surrogate standing as itself. When set, `bytes` is not read.
  std::optional<std::u32string> unicode;
  // Whether a refused character that came as UTF-8 bytes is quoted as typed:
  // where standard error is a terminal that reads the locale's UTF-8.
  bool quote_refused = false;
};

// A character of the search string that code page 932 cannot write.
struct UnwritableCharacter {
  char32_t code = 0;  // its code point
  std::string shown;  // the character as typed, where the message may quote it
};

// The text a search is compiled from, or the character that refuses it.
struct SearchText {
  // Code page 932: the argument's bytes as given (kRaw), or its Unicode
  // converted (kConverted). Empty when `refused` is set.
  std::string text;
  SearchSource source = SearchSource::kRaw;
  std::optional<UnwritableCharacter> refused;
};

// The search text of `argument` where files are read in `encoding`. Bytes
// are used as they are. Unicode is written by text/'s table: where the
// setting reads Unicode files, a character the table cannot write is one of
// its own (Cp932WithOwnCharacters); where it does not, the first such
// character refuses the string, but for the tag characters U+E0000 to
// U+E007F, which are left out.
SearchText ReadSearchText(const SearchArgument& argument, Encoding encoding);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_SEARCH_TEXT_H_
