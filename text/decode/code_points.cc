/*
 * Turns the bytes at a position into one Unicode code point, with a reader picked by encoding.
 * Each reader returns how many bytes it took, so that a caller can step forward by the result, or
 * 0 where the end cuts a character short. Bytes that read as no character give kReplacement and
 * still take at least one byte, so a loop over bad text moves on. All readers but the UTF-16 one
 * look at the first byte unchecked, so the range must not be empty.
 */
#include "text/decode/code_points.h"

#include "text/decode/code_tables.h"
#include "text/decode/cp932_unicode.h"
#include "text/decode/decode_steps.h"
#include "text/fold.h"
#include "text/utf8_step.h"

namespace kotosagu {
namespace {

// kNoCodePoint is above 0x10FFFF, more than AppendUtf8 takes, so it must not reach the caller.
char32_t OrReplacement(char32_t code_point) {
  return code_point == kNoCodePoint ? kReplacement : code_point;
}

// Code page 932 as the matcher reads it: a lead byte and whatever byte
// follows it are one character.
int ReadCp932(const unsigned char* p, const unsigned char* end, char32_t* code_point) {
  const unsigned b = p[0];
  if (b < 0x80) {
    *code_point = b;
    return 1;
  }
  if (!IsLeadByte(static_cast<unsigned char>(b))) {
    *code_point = OrReplacement(UnicodeFromCp932(static_cast<CharCode>(b)));
    return 1;
  }
  if (end - p < 2) return 0;
  *code_point = OrReplacement(UnicodeFromCp932(static_cast<CharCode>(b << 8 | p[1])));
  return 2;
}

int ReadUtf8(const unsigned char* p, const unsigned char* end, char32_t* code_point) {
  if (p[0] < 0x80) {
    *code_point = p[0];
    return 1;
  }
  char32_t cp;
  const int taken = DecodeUtf8At(p, end, cp);
  // A negative result is an invalid sequence, its length negated; zero is one cut by the end.
  if (taken == 0) return 0;
  *code_point = taken < 0 ? kReplacement : cp;
  return taken < 0 ? -taken : taken;
}

template <bool kBigEndian>
int ReadUtf16(const unsigned char* p, const unsigned char* end, char32_t* code_point) {
  auto unit = [&](int at) -> char32_t {
    return kBigEndian ? p[at] << 8 | p[at + 1] : p[at + 1] << 8 | p[at];
  };
  if (end - p < 2) return 0;
  const char32_t u = unit(0);
  if (u < 0xD800 || u > 0xDFFF) {
    *code_point = u;
    return 2;
  }
  if (u < 0xDC00) {
    if (end - p < 4) return 0;
    const char32_t next = unit(2);
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Without a low surrogate next, only
    // the first unit is taken and the next is read afresh.
    if (next >= 0xDC00 && next <= 0xDFFF) {
      *code_point = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
      return 4;
    }
  }
  *code_point = kReplacement;
  return 2;
}

// EUC-JP as StepEucJp reads it, JIS X 0208 through its code page 932 code.
int ReadEucJp(const unsigned char* p, const unsigned char* end, char32_t* code_point) {
  const unsigned b = p[0];
  if (b < 0x80) {
    *code_point = b;
    return 1;
  }
  *code_point = kReplacement;
  if (b == 0x8E) {
    if (end - p < 2) return 0;
    if (p[1] < 0xA1 || p[1] > 0xDF) return 1;
    *code_point = 0xFF61 + (p[1] - 0xA1);
    return 2;
  }
  if (b == 0x8F) {
    if (end - p < 2) return 0;
    if (!IsEucByte(p[1])) return 1;
    if (end - p < 3) return 0;
    // The third byte is left to be read by itself, so a line feed there is not swallowed.
    if (!IsEucByte(p[2])) return 2;
    const char32_t cp = euc_jp_jis0212_table[JisIndex(p[1], p[2])];
    if (cp != 0) *code_point = cp;
    return 3;
  }
  if (!IsEucByte(b)) return 1;
  if (end - p < 2) return 0;
  if (!IsEucByte(p[1])) return 1;
  // The step writes a JIS X 0208 character as its code page 932 code.
  unsigned char written[kOwnCharacterSize];
  unsigned char* out = written;
  // A1 C1, for one, is written 81 60 and so reads as U+FF5E. Output of any other length leaves
  // kReplacement standing.
  if (StepEucJp(p, end, Cp932FromUnicodeTable(), out) > 0 && out - written == 2) {
    *code_point =
        OrReplacement(UnicodeFromCp932(static_cast<CharCode>(written[0] << 8 | written[1])));
  }
  return 2;
}

}  // namespace

int ReadCodePoint(Encoding encoding, const unsigned char* p, const unsigned char* end,
                  char32_t* code_point) {
  switch (encoding) {
    case Encoding::kUtf8:
      return ReadUtf8(p, end, code_point);
    case Encoding::kUtf16Le:
      return ReadUtf16<false>(p, end, code_point);
    case Encoding::kUtf16Be:
      return ReadUtf16<true>(p, end, code_point);
    case Encoding::kEucJp:
      return ReadEucJp(p, end, code_point);
    default:
      return ReadCp932(p, end, code_point);
  }
}

}  // namespace kotosagu
