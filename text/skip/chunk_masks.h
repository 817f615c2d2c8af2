// The masks of a chunk that the skipper's walks work on, a bit a byte;
// included by the skipper's implementation files only, each compiling it
// for its own instruction set, so everything here has internal linkage.
#ifndef KOTOSAGU_TEXT_SKIP_CHUNK_MASKS_H_
#define KOTOSAGU_TEXT_SKIP_CHUNK_MASKS_H_

#include <cstdint>

namespace kotosagu {
namespace {

// Bit i of each mask stands for byte i of a chunk.
using Mask64 = std::uint64_t;
struct ChunkMasks {
  Mask64 singles;     // a single-byte spelling of the first unit (see VectorMasks)
  Mask64 pairs;       // a double-byte spelling of it, with the byte after
  Mask64 binary;      // may judge the text binary
  Mask64 line_feeds;  // 0x0A
  Mask64 leads;       // lead-class bytes (lead bytes, or second bytes in that range)
};

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_CHUNK_MASKS_H_
