// The skipper's portable walk: plain C++, a byte at a time within each
// chunk, for builds and processors with no vector walk.

#include "text/fold.h"
#include "text/skip_chunks.h"
#include "text/skip_walks.h"
#include "text/start_skipper.h"

namespace kotosagu {
namespace {

// Builds the same masks as the vector walks by asking the skipper's own sets about each byte, so
// SkipChunks runs over them unchanged.
class PortableMasks {
 public:
  explicit PortableMasks(const StartSkipper& skipper) : skipper_(skipper) {}

  static int Popcount(Mask64 x) { return PortablePopcount(x); }

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0, 0, 0};
    for (unsigned i = 0; i < StartSkipper::kChunk; ++i) {
      unsigned char b = chunk[i];
      Mask64 bit = Mask64{1} << i;
      if (skipper_.IsSingleSpelling(b)) m.singles |= bit;
      // For the last byte this reads the one just past the chunk, which SkipChunks keeps within
      // the text by its lookahead.
      if (skipper_.IsPairSpelling(b, chunk[i + 1])) m.pairs |= bit;
      if (kBinaryChecks && MayBeBinary(b)) m.binary |= bit;
      // Gathered even without binary checks, since SkipChunks must leave its fast loop at a line
      // feed that may be a second byte.
      if (b == 0x0A) m.line_feeds |= bit;
      if (IsLeadByte(b)) m.leads |= bit;
    }
    return m;
  }

  Mask64 Follows(const unsigned char* chunk) const {
    Mask64 follows = 0;
    for (unsigned i = 0; i < StartSkipper::kChunk; ++i) {
      // Bit i speaks for byte i + 1, so SkipChunks can combine it directly with the single-byte
      // spellings.
      if (skipper_.MayFollow(chunk[i + 1])) follows |= Mask64{1} << i;
    }
    return follows;
  }

 private:
  const StartSkipper& skipper_;
};

const unsigned char* RunPortableWalk(const StartSkipper& skipper, const void*,
                                     const unsigned char* p, const unsigned char* end,
                                     LineNumber& line_no, bool& pending) {
  // The masks hold just a reference, so they are made afresh on each call and the storage argument
  // goes unused.
  PortableMasks masks(skipper);
  return line_no != 0 ? SkipChunks<true>(skipper, p, end, line_no, pending, masks)
                      : SkipChunks<false>(skipper, p, end, line_no, pending, masks);
}

}  // namespace

StartSkipper::Walk MakePortableWalk() { return &RunPortableWalk; }

}  // namespace kotosagu
