/*
 * Marks are matched against one small table, and unmarked text is judged by trial: ValidIn is
 * asked about UTF-8, EUC-JP and code page 932, and the first acceptable answer wins. Code page 932
 * is the fallback, so it is returned even for bytes valid in none of them.
 */
#include "text/encoding_rule.h"

#include <cstring>

#include "text/text_decoder.h"

namespace kotosagu {
namespace {

struct Mark {
  Encoding encoding;
  const char* bytes;
  std::size_t size;
};
constexpr Mark kMarks[] = {
    {Encoding::kUtf8, "\xEF\xBB\xBF", 3},
    {Encoding::kUtf16Le, "\xFF\xFE", 2},
    {Encoding::kUtf16Be, "\xFE\xFF", 2},
};

// The size is tested first so that memcmp never reads past a short file: EF BB alone matches no
// mark.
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
    // Another encoding's mark gives 0: FF FE is not passed over in a file read as UTF-8.
    if (mark.encoding == encoding && StartsWith(start, size, mark)) return mark.size;
  }
  return 0;
}

Encoding JudgeEncoding(const unsigned char* window, std::size_t size, bool file_goes_on) {
  if (ValidIn(Encoding::kUtf8, window, size, file_goes_on)) return Encoding::kUtf8;
  // Bytes valid in both go to code page 932, as A4 AB A4 CA does, being four half-width kana
  // there.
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
  // An invalid sequence stays invalid whatever follows, so JudgeEncoding over the whole window
  // would also end here.
  return Encoding::kCp932;
}

}  // namespace kotosagu
