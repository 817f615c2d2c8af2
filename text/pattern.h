// Pattern compilation: the search string folded into the units that the
// stream matcher compares file text against (the compiled pattern that
// holds them with their skippers is text/feed/compiled_pattern.h).
#ifndef KOTOSAGU_TEXT_PATTERN_H_
#define KOTOSAGU_TEXT_PATTERN_H_

#include <string>
#include <string_view>

namespace kotosagu {

// Folds `search_text` (Shift-JIS, ending at its end or at its first NUL)
// into fold units laid end to end: a single byte for printable ASCII (lower
// case, no spaces), half-width kana and every double-byte character with a
// single-byte equivalent; the lead and second byte, as written, for every
// other double-byte character. Half-width sound marks, spaces and control
// bytes are dropped. A lead byte that ends the text is kept as the last byte
// and nothing after it is read. The result is never longer than the text.
std::string CompilePattern(std::string_view search_text);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_PATTERN_H_
