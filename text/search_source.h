// Where the bytes of a search string come from, which alone says what a
// double-byte unit under the leads of the form of a character of its own
// (text/own_characters.h) stands for in it.
#ifndef KOTOSAGU_TEXT_SEARCH_SOURCE_H_
#define KOTOSAGU_TEXT_SEARCH_SOURCE_H_

namespace kotosagu {

enum class SearchSource {
  // Given as code page 932 bytes (in the C locale, or not valid UTF-8):
  // such a unit is a pair that code page leaves unassigned, which only code
  // page 932 text holds as it is. Decoded text holds those bytes only
  // inside the forms of characters of their own, which such a string never
  // reaches into.
  kRaw,
  // Converted from Unicode: such units are the forms of characters that
  // code page 932 cannot write, each whole.
  kConverted,
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SEARCH_SOURCE_H_
