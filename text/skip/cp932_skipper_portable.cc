// The skipper's portable walk: plain C++, a byte at a time within each
// chunk, for builds and processors with no vector walk.

#include "text/byte_classes.h"
#include "text/fold.h"
#include "text/line_number.h"
#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/line_counts.h"
#include "text/skip/skip_chunks.h"
#include "text/skip/unit_spellings.h"

namespace kotosagu {
namespace {

// Finds a chunk's candidate matches with scalar code, bit i of each mask standing for byte i.
// RunPortableWalk builds a PortableMasks on its stack for each call, reading the spellings through
// the skipper, and hands it to SkipChunks. Get marks spellings of the first unit; Starts then
// drops those whose following text rules a match out.
class PortableMasks {
 public:
  explicit PortableMasks(const Cp932Skipper& skipper) : skipper_(skipper) {}

  static int Popcount(Mask64 x) { return PortablePopcount(x); }

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0, 0, 0};
    for (unsigned i = 0; i < Cp932Skipper::kChunk; ++i) {
      unsigned char b = chunk[i];
      Mask64 bit = Mask64{1} << i;
      if (skipper_.IsSingleSpelling(b)) m.singles |= bit;
      // For i = 63 this reads chunk[64], so a pair astride the boundary belongs to the chunk
      // holding its lead byte.
      if (skipper_.IsPairSpelling(b, chunk[i + 1])) m.pairs |= bit;
      if (kBinaryChecks && MayBeBinary(b)) m.binary |= bit;
      if (b == 0x0A) m.line_feeds |= bit;
      if (IsLeadByte(b)) m.leads |= bit;
    }
    return m;
  }

  // As VectorMasks::Starts, a byte at a time.
  Mask64 Starts(const unsigned char* chunk, Mask64 singles, Mask64 pairs) const {
    const FirstUnitSpellings& s = skipper_.spellings();
    if (s.any_follows) return singles | pairs;
    Mask64 starts = 0;
    for (unsigned i = 0; i < Cp932Skipper::kChunk; ++i) {
      Mask64 bit = Mask64{1} << i;
      // A pair at i = 63 has GoesOn start at chunk + 65 and read up to chunk + 67, the last of the
      // kLookahead bytes.
      if (((singles & bit) != 0 && GoesOn(s, chunk + i + 1)) ||
          ((pairs & bit) != 0 && GoesOn(s, chunk + i + 2))) {
        starts |= bit;
      }
    }
    return starts;
  }

 private:
  // Whether the text at `at`, right after a spelling of the first unit, may
  // go on with a match; see VectorMasks::GoesOn.
  static bool GoesOn(const FirstUnitSpellings& s, const unsigned char* at) {
    const UnitSpellings& t = s.second;
    auto after = [&](unsigned char b) {
      return t.any_follows || s.second_is_first || t.may_follow[b];
    };
    if (t.is_single[at[0]]) return after(at[1]);
    if (t.is_pair[at[0] << 8 | at[1]]) return after(at[2]);
    if (at[0] <= 0x20) return s.may_follow[at[1]];
    bool second_lead = false;
    // The pair test above failed, so such a lead byte begins some other character. 0x81 is exempt
    // because it also leads the ideographic space, which forms no unit.
    for (int g = 0; g < t.lead_count; ++g) second_lead |= t.leads[g] == at[0] && at[0] != 0x81;
    return s.may_follow[at[0]] && !second_lead;
  }

  const Cp932Skipper& skipper_;
};

const unsigned char* RunPortableWalk(const Cp932Skipper& skipper, const void*,
                                     const unsigned char* p, const unsigned char* end,
                                     LineNumber& line_no, bool& pending) {
  PortableMasks masks(skipper);
  // A `line_no` of 0 means no counting or binary checks.
  return line_no != 0 ? SkipChunks<true>(skipper, p, end, line_no, pending, masks, false)
                      : SkipChunks<false>(skipper, p, end, line_no, pending, masks, false);
}

}  // namespace

Cp932Skipper::Walk MakePortableWalk() { return &RunPortableWalk; }

}  // namespace kotosagu
