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

// Whether byte `j` of a chunk (0 to 32; 32 is the byte after it) is the
// second byte of a character, given the chunk's lead-class bytes and whether
// its first byte is a second byte. A run of lead-class bytes that follows
// any other byte starts with a lead byte and alternates from there, so only
// the run that ends just before `j` matters.
inline bool IsSecondByte(std::uint64_t leads, bool first_is_second, unsigned j) {
  if (j == 0) return first_is_second;
  if (((leads >> (j - 1)) & 1) == 0) return false;
  std::uint64_t others = ~leads & ((std::uint64_t{1} << j) - 1);
  if (others == 0) return ((j - 1) % 2 == 0) != first_is_second;
  unsigned h = 63 - static_cast<unsigned>(__builtin_clzll(others));
  return (j - h) % 2 == 0;
}

// Walks whole chunks from `p` with `masks(chunk)` giving each chunk's masks
// and `popcount` counting bits; see StartSkipper::Skip.
template <bool kBinaryChecks, typename Masks, typename Popcount>
inline __attribute__((always_inline)) const unsigned char* SkipChunks(
    const unsigned char* p, const unsigned char* end, std::int64_t& line_no, bool& pending,
    const Masks& masks, Popcount popcount) {
  constexpr std::size_t kChunk = StartSkipper::kChunk;
  bool first_is_second = false;
  std::int64_t lines = 0;
  for (; end - p > static_cast<std::ptrdiff_t>(kChunk); p += kChunk) {
    ChunkMasks m = masks.template Get<kBinaryChecks>(p);
    if (kBinaryChecks) lines += popcount(m.line_feeds);
    if ((m.stops | (m.line_feeds & ((m.leads << 1) | first_is_second))) == 0) {
      // The common case: nothing to look at but the last byte's state.
      first_is_second = IsSecondByte(m.leads, first_is_second, kChunk);
      continue;
    }
    // The first stop where a unit starts; stops on second bytes are none.
    unsigned stop = kChunk;
    for (std::uint32_t s = m.stops; s != 0; s &= s - 1) {
      auto j = static_cast<unsigned>(__builtin_ctz(s));
      if (!IsSecondByte(m.leads, first_is_second, j)) {
        stop = j;
        break;
      }
    }
    if (kBinaryChecks) {
      // Only the line feeds before the stop count, and none that is a
      // second byte.
      std::uint32_t before = stop == kChunk ? ~0u : (1u << stop) - 1;
      lines -= popcount(m.line_feeds & ~before);
      std::uint32_t maybe_second =
          m.line_feeds & before & ((m.leads << 1) | (first_is_second ? 1u : 0u));
      for (; maybe_second != 0; maybe_second &= maybe_second - 1) {
        auto j = static_cast<unsigned>(__builtin_ctz(maybe_second));
        if (IsSecondByte(m.leads, first_is_second, j)) --lines;
      }
    }
    if (stop != kChunk) {
      line_no += lines;
      pending = false;
      return p + stop;
    }
    first_is_second = IsSecondByte(m.leads, first_is_second, kChunk);
  }
  line_no += lines;
  pending = first_is_second;
  return p;
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_CHUNKS_H_
