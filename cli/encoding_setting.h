// The encoding files are read in: KOTOSAGU_ENCODING.
#ifndef KOTOSAGU_CLI_ENCODING_SETTING_H_
#define KOTOSAGU_CLI_ENCODING_SETTING_H_

#include <optional>

#include "text/encoding.h"

namespace kotosagu {

// The values KOTOSAGU_ENCODING takes, as a message lists them.
extern const char kEncodingValues[];

// The encoding for `setting`, the value of KOTOSAGU_ENCODING (null when it
// is not set), compared ignoring ASCII case: code page 932 when it is not
// set or empty, or is cp932, shift_jis, shift-jis or sjis; utf-8 (or utf8);
// utf-16le (utf16le); utf-16be (utf16be); euc-jp (eucjp); auto. Nothing for
// anything else.
std::optional<Encoding> EncodingFromSetting(const char* setting);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_ENCODING_SETTING_H_
