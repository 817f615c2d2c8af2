// The walk over chunks shared by every way of skipping; included by the
// skipper's implementation files only. Each file compiles it for its own
// instruction set, so everything here has internal linkage.
#ifndef KOTOSAGU_TEXT_SKIP_SKIP_CHUNKS_H_
#define KOTOSAGU_TEXT_SKIP_SKIP_CHUNKS_H_

#include <cstddef>
#include <type_traits>

#include "text/line_number.h"
#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/line_counts.h"
#include "text/skip/second_bytes.h"

namespace kotosagu {
namespace {

// Whether masks of type `Masks` rule out, with LineFeedsToCheck, some of the
// line feeds right after lead-class bytes, which may be second bytes.
template <typename Masks, typename = void>
struct ChecksLineFeeds : std::false_type {};
template <typename Masks>
struct ChecksLineFeeds<Masks, std::void_t<decltype(&Masks::LineFeedsToCheck)>> : std::true_type {};

// Walks whole chunks from `p` with `masks.Get(chunk)` giving each chunk's
// masks and `masks.Popcount` counting bits; see Cp932Skipper::Skip.
// `first_is_second` tells whether the byte at `p` is a second byte. A
// spelling of the first unit is followed through the units after it
// (Cp932Skipper::PassOver), and the walk goes on from where the per-byte
// step would start afresh; it stops only where the pattern may be
// completed. Once a byte judges the text binary, the rest is walked
// without the binary checks and line counts, which no longer matter.
template <bool kBinaryChecks, typename Masks>
inline __attribute__((always_inline)) const unsigned char* SkipChunks(
    const Cp932Skipper& skipper, const unsigned char* p, const unsigned char* end,
    LineNumber& line_no, bool& pending, const Masks& masks, bool first_is_second) {
  const auto popcount = [&masks](Mask64 x) { return masks.Popcount(x); };
  constexpr std::size_t kChunk = Cp932Skipper::kChunk;
  LineNumber lines = 0;
  bool binary = false;
  pending = first_is_second;
  if (end - p < static_cast<std::ptrdiff_t>(kChunk + Cp932Skipper::kLookahead)) return p;
  const unsigned char* const last = end - (kChunk + Cp932Skipper::kLookahead);
  while (p <= last) {
    ChunkMasks m;
    Mask64 starts, binaries;
    for (;;) {
      // The common case, with no call out of this loop: nothing to follow,
      // no byte that may judge the text binary, and no line feed that may
      // be a second byte.
      m = masks.template Get<kBinaryChecks>(p);
      starts = 0;
      // A spelling of the first unit matters only where the text after it
      // may go on with a match.
      if ((m.singles | m.pairs) != 0) starts = masks.Starts(p, m.singles, m.pairs);
      binaries = kBinaryChecks ? m.binary : 0;
      if constexpr (ChecksLineFeeds<Masks>::value) {
        if ((starts | binaries | masks.LineFeedsToCheck(m, first_is_second)) != 0) break;
      } else {
        if ((starts | binaries | (m.line_feeds & ((m.leads << 1) | first_is_second))) != 0) break;
      }
      if (kBinaryChecks) lines += popcount(m.line_feeds);
      first_is_second = LastIsLead(m.leads, first_is_second);
      p += kChunk;
      if (p > last) break;
    }
    if (p > last) break;
    SecondBytes seconds = FindSecondBytes(m.leads, first_is_second);
    // Spellings, binary bytes and line feeds that are second bytes are none.
    starts &= ~seconds.mask;
    binaries &= ~seconds.mask;
    Mask64 line_feeds = m.line_feeds & ~seconds.mask;
    // Where the per-byte step would start afresh after the spellings
    // followed so far; the spellings before it are passed over with them.
    const unsigned char* afresh = p;
    const unsigned char* stop = nullptr;
    for (; starts != 0; starts &= starts - 1) {
      const unsigned char* at = p + __builtin_ctzll(starts);
      if (at < afresh) continue;
      afresh = skipper.PassOver(at, end);
      if (afresh == at) {
        stop = at;
        break;
      }
      if (afresh >= p + kChunk) break;
    }
    // Nothing has judged the text binary yet: the walk goes on without the
    // checks once something has (below).
    if (kBinaryChecks) {
      Mask64 before = stop == nullptr ? ~Mask64{0} : (Mask64{1} << (stop - p)) - 1;
      for (Mask64 b = binaries & before; b != 0; b &= b - 1) {
        binary |= JudgesBinary(p[__builtin_ctzll(b)]);
      }
      lines += popcount(line_feeds & before);
    }
    if (stop != nullptr) {
      p = stop;
      first_is_second = false;
      break;
    }
    p += kChunk;
    first_is_second = seconds.next;
    if (afresh > p) {
      // The units followed go on past the chunk.
      if (kBinaryChecks && !binary) {
        CountLines(p, afresh, end, first_is_second, lines, binary, masks);
      }
      p = afresh;
      first_is_second = false;
    }
    if constexpr (kBinaryChecks) {
      if (binary) {
        // A binary file counts no lines, and no byte judges it again.
        line_no = 0;
        return SkipChunks<false>(skipper, p, end, line_no, pending, masks, first_is_second);
      }
    }
  }
  if (kBinaryChecks) line_no = binary ? 0 : line_no + lines;
  pending = first_is_second;
  return p;
}

// Runs SkipChunks with masks of type `Masks` made earlier in `storage`.
template <typename Masks>
const unsigned char* RunWalk(const Cp932Skipper& skipper, const void* storage,
                             const unsigned char* p, const unsigned char* end, LineNumber& line_no,
                             bool& pending) {
  const Masks& masks = *static_cast<const Masks*>(storage);
  return line_no != 0 ? SkipChunks<true>(skipper, p, end, line_no, pending, masks, false)
                      : SkipChunks<false>(skipper, p, end, line_no, pending, masks, false);
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_SKIP_CHUNKS_H_
