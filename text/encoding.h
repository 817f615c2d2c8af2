// The encodings a file's text may be read in. Whatever the encoding, the
// matcher reads code page 932: text in another is decoded into it first
// (text/decode/text_decoder.h), and a character code page 932 cannot write
// gets a form of its own there (text/own_characters.h).
#ifndef KOTOSAGU_TEXT_ENCODING_H_
#define KOTOSAGU_TEXT_ENCODING_H_

namespace kotosagu {

enum class Encoding {
  kCp932,    // code page 932 (Shift-JIS), read as it stands
  kUtf8,     // UTF-8
  kUtf16Le,  // UTF-16, low byte first
  kUtf16Be,  // UTF-16, high byte first
  kEucJp,    // EUC-JP: JIS X 0208, half-width kana after 0x8E, JIS X 0212 after 0x8F
  kAuto,     // each file as its own bytes show (text/decode/encoding_rule.h)
};

// Whether the encoding reads Unicode text, so that any character may stand in
// a file: those that code page 932 cannot write too.
constexpr bool ReadsUnicode(Encoding encoding) {
  return encoding == Encoding::kUtf8 || encoding == Encoding::kUtf16Le ||
         encoding == Encoding::kUtf16Be || encoding == Encoding::kAuto;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_ENCODING_H_
