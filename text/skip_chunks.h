// The walk over chunks shared by every way of skipping; included by the
// skipper's implementation files only. Each file compiles it for its own
// instruction set, so everything here has internal linkage.
#ifndef KOTOSAGU_TEXT_SKIP_CHUNKS_H_
#define KOTOSAGU_TEXT_SKIP_CHUNKS_H_

#include <cstddef>
#include <cstdint>

#include "text/start_skipper.h"

namespace kotosagu {
namespace {

// Bit i of each mask stands for byte i of a chunk.
struct ChunkMasks {
  std::uint32_t stops;       // may spell the first unit, or may judge the text binary
  std::uint32_t line_feeds;  // 0x0A
  std::uint32_t leads;       // lead-class bytes (lead bytes, or second bytes in that range)
};

// Bytes that may judge the text binary, taken a little wide so that vector
// compares find them cheaply: the control bytes other than 0x09 to 0x0D,
// and 0x7F, 0x80, 0xA0 and 0xFD to 0xFF.
constexpr bool MayBeBinary(unsigned char b) {
  return (b <= 0x1F && !(b >= 0x09 && b <= 0x0D)) || b == 0x7F || b == 0x80 || b == 0xA0 ||
         b >= 0xFD;
}

// The second bytes of a chunk (bit i for byte i) and whether the byte after
// the chunk is one, given the chunk's lead-class bytes and whether its first
// byte is a second byte. A lead byte can stand only where no second byte
// does, so a run of lead-class bytes that follows any other byte begins with
// a lead byte and alternates from there; the runs that begin at an even
// place are found by letting a carry run through each of them.
struct SecondBytes {
  std::uint32_t mask;
  bool next;
};

inline SecondBytes FindSecondBytes(std::uint32_t leads, bool first_is_second) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  std::uint64_t starts_free = leads & ~std::uint64_t{first_is_second};
  std::uint64_t run_starts = starts_free & ~(starts_free << 1);
  std::uint64_t even_runs = starts_free & ~(starts_free + (run_starts & kEven));
  std::uint64_t lead_bytes = (even_runs & kEven) | (starts_free & ~even_runs & ~kEven);
  std::uint64_t seconds = (lead_bytes << 1) | std::uint64_t{first_is_second};
  return {static_cast<std::uint32_t>(seconds), ((seconds >> 32) & 1) != 0};
}

// Walks whole chunks from `p` with `masks.Get(chunk)` giving each chunk's
// masks and `popcount` counting bits; see StartSkipper::Skip.
template <bool kBinaryChecks, typename Masks, typename Popcount>
inline __attribute__((always_inline)) const unsigned char* SkipChunks(
    const unsigned char* p, const unsigned char* end, std::int64_t& line_no, bool& pending,
    const Masks& masks, Popcount popcount) {
  constexpr std::size_t kChunk = StartSkipper::kChunk;
  bool first_is_second = false;
  std::int64_t lines = 0;
  for (; end - p > static_cast<std::ptrdiff_t>(kChunk); p += kChunk) {
    ChunkMasks m = masks.template Get<kBinaryChecks>(p);
    // Both cases are worked out ahead, so that chunks do not wait on each
    // other.
    SecondBytes if_not = FindSecondBytes(m.leads, false);
    SecondBytes if_so = FindSecondBytes(m.leads, true);
    SecondBytes seconds = first_is_second ? if_so : if_not;
    // Stops and line feeds that are second bytes are none.
    std::uint32_t stops = m.stops & ~seconds.mask;
    std::uint32_t line_feeds = m.line_feeds & ~seconds.mask;
    if (stops != 0) {
      auto j = static_cast<unsigned>(__builtin_ctz(stops));
      if (kBinaryChecks) lines += popcount(line_feeds & ((1u << j) - 1));
      line_no += lines;
      pending = false;
      return p + j;
    }
    if (kBinaryChecks) lines += popcount(line_feeds);
    first_is_second = seconds.next;
  }
  line_no += lines;
  pending = first_is_second;
  return p;
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_CHUNKS_H_
