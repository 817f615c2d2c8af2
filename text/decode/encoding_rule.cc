/*
 * Settles an encoding by elimination. A mark is matched against a small table; without one,
 * JudgeEncoding has ValidIn walk the window character by character for each candidate, and the
 * first unreadable character rules that candidate out. No state is kept between calls, so a longer
 * window is judged again from its first byte.
 */
#include "text/decode/encoding_rule.h"

#include <cstdint>
#include <cstring>

#include "text/decode/ascii_runs.h"
#include "text/decode/cp932_unicode.h"
#include "text/decode/decode_steps.h"
#include "text/fold.h"
#include "text/own_characters.h"
#include "text/utf8_step.h"

namespace kotosagu {
namespace {

struct Mark {
  Encoding encoding;
  const char* bytes;
  std::size_t size;
};
// No mark here is the start of another, so the order of the entries does not matter.
constexpr Mark kMarks[] = {
    {Encoding::kUtf8, "\xEF\xBB\xBF", 3},
    {Encoding::kUtf16Le, "\xFF\xFE", 2},
    {Encoding::kUtf16Be, "\xFE\xFF", 2},
};

bool StartsWith(const unsigned char* start, std::size_t size, const Mark& mark) {
  return size >= mark.size && std::memcmp(start, mark.bytes, mark.size) == 0;
}

}  // namespace

Encoding MarkedEncoding(const unsigned char* start, std::size_t size, std::size_t* mark_size) {
  for (const Mark& mark : kMarks) {
    if (StartsWith(start, size, mark)) {
      *mark_size = mark.size;
      return mark.encoding;
    }
  }
  *mark_size = 0;
  return Encoding::kAuto;
}

std::size_t MarkSize(Encoding encoding, const unsigned char* start, std::size_t size) {
  for (const Mark& mark : kMarks) {
    if (mark.encoding == encoding && StartsWith(start, size, mark)) return mark.size;
  }
  return 0;
}

bool ValidIn(Encoding encoding, const unsigned char* text, std::size_t size, bool cut_is_valid) {
  const unsigned char* p = text;
  const unsigned char* const end = text + size;
  if (encoding == Encoding::kCp932) {
    while (p < end) {
      unsigned char b = *p;
      if (!IsLeadByte(b)) {
        if (UnicodeFromCp932(b) == kNoCodePoint) return false;
        ++p;
        continue;
      }
      // The lead byte has no second byte to look up. In A4 AB A4 E0 the first three are single
      // bytes and E0 ends up here, so `cut_is_valid` alone decides.
      if (p + 1 == end) return cut_is_valid;
      if (UnicodeFromCp932(static_cast<CharCode>(b << 8 | p[1])) == kNoCodePoint) return false;
      p += 2;
    }
    return true;
  }
  const std::uint16_t* table = Cp932FromUnicodeTable();
  unsigned char scratch[kOwnCharacterSize];
  while (p < end) {
    // ASCII is valid in both, and passed over a run at a time.
    if (*p < 0x80) {
      p = FirstHighByte(p, end);
      continue;
    }
    // UTF-8 is valid by its form alone; EUC-JP by what its tables hold.
    int taken;
    if (encoding == Encoding::kUtf8) {
      char32_t code_point;
      taken = DecodeUtf8At(p, end, code_point);
    } else {
      // Only the returned length matters: `out` goes back to `scratch` for each character, so one
      // character's room is enough.
      unsigned char* out = scratch;
      taken = StepEucJp(p, end, table, out);
    }
    if (taken < 0) return false;
    // Zero means the character needs bytes past `end`; going on would loop without moving.
    if (taken == 0) return cut_is_valid;
    p += taken;
  }
  return true;
}

Encoding JudgeEncoding(const unsigned char* window, std::size_t size, bool file_goes_on) {
  if (ValidIn(Encoding::kUtf8, window, size, file_goes_on)) return Encoding::kUtf8;
  // Bytes valid in both, such as A4 AB A4 CA, fall through to code page 932.
  if (ValidIn(Encoding::kEucJp, window, size, file_goes_on) &&
      !ValidIn(Encoding::kCp932, window, size, file_goes_on)) {
    return Encoding::kEucJp;
  }
  return Encoding::kCp932;
}

std::optional<Encoding> JudgeEncodingSoFar(const unsigned char* window, std::size_t size) {
  // A character cut by the end of what is there may go on after it.
  if (ValidIn(Encoding::kUtf8, window, size, true) ||
      ValidIn(Encoding::kEucJp, window, size, true)) {
    return std::nullopt;
  }
  // B1 B2 B3 stays open as an EUC-JP pair and a cut one; a following 41 breaks the second pair and
  // settles it.
  return Encoding::kCp932;
}

}  // namespace kotosagu
