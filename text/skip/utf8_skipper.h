// Bulk skipping through UTF-8 text in its own bytes. While the matcher
// stands at the start of the pattern, a character can matter only where it
// may spell the pattern's first unit, where it judges the text binary, or
// where its bytes are not valid UTF-8; everything else changes nothing but
// the line number, and need not be decoded at all. The skipper passes over
// such text a chunk at a time, with the checks of valid UTF-8 and the
// first unit's spellings done on whole vectors, and counts its line feeds.
// It may stop early, never late: what it stops at is decoded and fed to the
// matcher a character at a time.
#ifndef KOTOSAGU_TEXT_SKIP_UTF8_SKIPPER_H_
#define KOTOSAGU_TEXT_SKIP_UTF8_SKIPPER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/line_number.h"
#include "text/skip/skip_method.h"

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
  // A single spelling followed by a printable ASCII byte goes on with the
  // match only where that byte spells the pattern's second unit: these
  // bytes (none, or the unit in either case). Where the pattern has no
  // second unit, any byte may follow.
  bool any_follows = true;
  int follow_count = 0;
  unsigned char follows[2] = {};
  // And where that byte is one of `follows`, the byte after it goes on
  // only where it is a space, a line break or another byte below 0x21,
  // 0x7F or more, or one of these: the third unit in either case, or none
  // where the third is not a printable ASCII byte. Where the pattern has
  // no third unit, or where its second unit is its first again (whose
  // spelling there would begin a match of its own that the matcher, gone
  // on from the first, never starts), any byte may follow. After either
  // unit, the walks look past one byte below 0x21, which the matcher
  // passes over or which stops the walk itself, to the byte after it.
  bool any_follows_after = true;
  int follow_after_count = 0;
  unsigned char follows_after[2] = {};
  // Whether the single spellings are those of a letter that most text in
  // Latin letters is full of (one of the thirteen most frequent in
  // English), found in most chunks: then the walks look at the bytes
  // after them in every chunk and branch only on those that go on, where
  // for a rarer byte they branch on the spelling alone, and look further
  // only where it stands.
  bool common_singles = false;
  // Where the pattern has a second unit, the characters of three bytes
  // (most of Japanese text) that may go on with a match after the first
  // unit: bit (b3 & 0x3F) of goes_on3[b2 & 0x3F] for a character ?? b2 b3.
  // A spelling followed by a valid character of three bytes without its
  // bit begins no match. (Characters of other leads share the bits, which
  // only lets more through.)
  bool any_goes_on3 = true;
  std::uint64_t goes_on3[64] = {};
  // The pairs again as nibble tables, eight pairs a bank, each table of 16
  // entries written four times over, for vectors of 64 bytes: pair k of a
  // bank stands where bit k is set in the entries for the low and the high
  // nibble of its first byte (tables 0 and 1) and of its last (2 and 3).
  static constexpr int kBanks = (kMaxPairs + 7) / 8;
  int bank_count = 0;
  alignas(64) unsigned char banks[kBanks][4][64] = {};
};

// The spellings of the first unit of the compiled `pattern`, in decoded
// text written by `table` (WriteDecoded); none where it has no complete
// first unit (and so never matches).
Utf8Spellings FindUtf8Spellings(std::string_view pattern, const std::uint16_t* table);

// Whether the spelling of the first unit whose last byte is at `last` is
// followed, straight after it or after one byte below 0x21 (which the
// matcher passes over, or which stops the walk itself), by a valid
// character of three bytes that cannot go on with the match
// (Utf8Spellings::goes_on3), read before `limit`: then it begins none.
inline bool EndsBeforeSecondUnit(const Utf8Spellings& spellings, const unsigned char* last,
                                 const unsigned char* limit) {
  if (spellings.any_goes_on3) return false;
  if (last + 1 < limit && last[1] <= 0x20) ++last;
  if (limit - last <= 3) return false;
  const unsigned b1 = last[1], b2 = last[2], b3 = last[3];
  if ((b1 & 0xF0) != 0xE0 || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80) return false;
  // Overlong forms and surrogates are not valid: what they judge is the
  // matcher's to see.
  if ((b1 == 0xE0 && b2 < 0xA0) || (b1 == 0xED && b2 >= 0xA0)) return false;
  return (spellings.goes_on3[b2 & 0x3F] >> (b3 & 0x3F) & 1) == 0;
}

class Utf8Skipper {
 public:
  // The most bytes a walk examines at once.
  static constexpr std::size_t kChunk = 64;
  // Bytes before a chunk that its examination reads.
  static constexpr std::size_t kLookbehind = 3;

  // For the compiled `pattern`, in UTF-8 text that decodes by `table`
  // (WriteDecoded), which must outlive the skipper, on the vectors `method`
  // asks for or the next narrower the processor has. The empty pattern
  // matches at every character, so then nothing is skipped; nor where the
  // processor lacks the vectors (below AVX2), nor with kNone or kPortable.
  Utf8Skipper(std::string_view pattern, SkipMethod method, const std::uint16_t* table);
  // The walk's vectors sit at an address the skipper picked within itself.
  Utf8Skipper(const Utf8Skipper&) = delete;
  Utf8Skipper& operator=(const Utf8Skipper&) = delete;

  bool enabled() const { return walk_ != nullptr; }

  // From `p`, where a character starts, at least kLookbehind bytes after
  // the start of the text in memory, with the matcher at the start of the
  // pattern: passes over characters that are valid UTF-8, judge nothing
  // binary and may not spell the first unit, or begin no match that the
  // characters after them leave possible (PassOver), adding their line feeds to
  // `line_no` unless it is 0. Stops where a character starts, at the first
  // that may matter or earlier, or before `end` where no more than kChunk
  // bytes remain.
  const unsigned char* Skip(const unsigned char* p, const unsigned char* end,
                            LineNumber& line_no) const {
    // Where no more than a walk's chunk remains, it would examine nothing.
    if (walk_ == nullptr || end - p <= walk_chunk_) return p;
    return walk_(*this, p, end, line_no);
  }

  // A walk over chunks, with what it made for the spellings in the
  // skipper's storage (kStorage bytes at kStorageAlignment), made once for
  // the pattern, so that a walk started after each stop sets up nothing.
  using Walk = const unsigned char* (*)(const Utf8Skipper& skipper, const unsigned char* p,
                                        const unsigned char* end, LineNumber& line_no);
  static constexpr std::size_t kStorage = 2048;
  static constexpr std::size_t kStorageAlignment = 64;

  const Utf8Spellings& spellings() const { return spellings_; }

  // Follows the matcher from `at`, where a character starts that may spell
  // the first unit, a character at a time up to the first that does not go
  // on with the pattern, and returns where the matcher starts afresh: at
  // that character, or after it where it is the first. Returns `at` itself
  // where it cannot rule the match out: the pattern completed, `limit` met,
  // a character that fails within its own form, or, unless the text is
  // already judged `binary`, one that is not valid or judges it binary.
  const unsigned char* PassOver(const unsigned char* at, const unsigned char* limit,
                                bool binary) const;
  const void* storage() const {
    auto at = reinterpret_cast<std::uintptr_t>(storage_buffer_);
    return storage_buffer_ + (-at & (kStorageAlignment - 1));
  }

 private:
  std::string_view pattern_;
  const std::uint16_t* table_;
  Utf8Spellings spellings_;
  Walk walk_ = nullptr;
  // The bytes the walk examines at once.
  std::ptrdiff_t walk_chunk_ = 0;
  // Aligned by the skipper itself, as the code page 932 skipper's masks are.
  unsigned char storage_buffer_[kStorage + kStorageAlignment - 1];
};

// Make the AVX-512 (F and BW) and AVX2 walks for `spellings`, in `storage`
// (Utf8Skipper::kStorage bytes, aligned), where the build and the processor
// have them; else null.
Utf8Skipper::Walk MakeUtf8Avx512Walk(const Utf8Spellings& spellings, void* storage);
Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings& spellings, void* storage);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_UTF8_SKIPPER_H_
