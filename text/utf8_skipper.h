// Bulk skipping through UTF-8 text in its own bytes. While the matcher
// stands at the start of the pattern, a character can matter only where it
// may spell the pattern's first unit, where it judges the text binary, or
// where its bytes are not valid UTF-8; everything else changes nothing but
// the line number, and need not be decoded at all. The skipper passes over
// such text a chunk at a time, with the checks of valid UTF-8 and the
// first unit's spellings done on whole vectors, and counts its line feeds.
// It may stop early, never late: what it stops at is decoded and fed to the
// matcher a character at a time.
#ifndef KOTOSAGU_TEXT_UTF8_SKIPPER_H_
#define KOTOSAGU_TEXT_UTF8_SKIPPER_H_

#include <cstddef>
#include <string_view>

#include "text/line_number.h"

namespace kotosagu {

// The first unit of a pattern as UTF-8 text may hold it: the characters
// whose code page 932 form (WriteDecoded) is that unit, those of one byte
// as the byte and the longer ones by their last two bytes.
struct Utf8Spellings {
  static constexpr int kMaxSingles = 4;
  static constexpr int kMaxPairs = 12;
  int single_count = 0;
  unsigned char singles[kMaxSingles] = {};
  int pair_count = 0;
  unsigned char pairs[kMaxPairs][2] = {};
  // Whether they fit the counts above; otherwise nothing is skipped.
  bool fit = true;
};

// The spellings of the first unit of the compiled `pattern`; none where it
// has no complete first unit (and so never matches).
Utf8Spellings FindUtf8Spellings(std::string_view pattern);

class Utf8Skipper {
 public:
  static constexpr std::size_t kChunk = 32;
  // Bytes before a chunk that its examination reads.
  static constexpr std::size_t kLookbehind = 3;

  // For the compiled `pattern`. The empty pattern matches at every
  // character, so then nothing is skipped; nor where the processor lacks
  // the vectors.
  explicit Utf8Skipper(std::string_view pattern);

  bool enabled() const { return walk_ != nullptr; }

  // From `p`, where a character starts, at least kLookbehind bytes after
  // the start of the text in memory, with the matcher at the start of the
  // pattern: passes over characters that are valid UTF-8, judge nothing
  // binary and may not spell the first unit, adding their line feeds to
  // `line_no` unless it is 0. Stops where a character starts, at the first
  // that may matter or earlier, or before `end` where no more than kChunk
  // bytes remain.
  const unsigned char* Skip(const unsigned char* p, const unsigned char* end,
                            LineNumber& line_no) const {
    return walk_ == nullptr ? p : walk_(spellings_, p, end, line_no);
  }

  using Walk = const unsigned char* (*)(const Utf8Spellings& spellings, const unsigned char* p,
                                        const unsigned char* end, LineNumber& line_no);

 private:
  Utf8Spellings spellings_;
  Walk walk_ = nullptr;
};

// The AVX2 walk where the build and the processor have it; else null.
Utf8Skipper::Walk Utf8Avx2Walk();

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_UTF8_SKIPPER_H_
