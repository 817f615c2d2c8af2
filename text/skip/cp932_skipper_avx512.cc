// The skipper's walk with 64-byte vectors, a chunk at a time, whose compares
// give bit masks directly. The build compiles this file for AVX-512 (F and
// BW) on x86-64; it runs only where the processor has them.

#include <immintrin.h>

#include <cstdint>

#include "text/skip/avx512_vectors.h"
#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/skip_nibbles.h"
#include "text/skip/unit_spellings.h"
#include "text/skip/vector_masks.h"

namespace kotosagu {
namespace {

struct Avx512Ops : Avx512Vectors {
  explicit Avx512Ops(const FirstUnitSpellings& s)
      : follow_low_(Table(s.follow_low)),
        follow_high_(Table(s.follow_high)),
        second_follow_low_(Table(s.second.follow_low)),
        second_follow_high_(Table(s.second.follow_high)) {}

  // Bit i: byte i may follow the first unit in a match; and the second.
  std::uint64_t Follows(V v) const { return Any(Lookup(follow_low_, follow_high_, v)); }
  // Set where byte i may not follow the first unit.
  M CannotFollow(V v) const {
    V classes = Lookup(follow_low_, follow_high_, v);
    return _mm512_testn_epi8_mask(classes, classes);
  }
  std::uint64_t FollowsSecond(V v) const {
    return Any(Lookup(second_follow_low_, second_follow_high_, v));
  }

  template <bool kBinaryChecks>
  void Classes(V v, ChunkMasks* m) const {
    V classes = Lookup(table_low_, table_high_, v);
    if (kBinaryChecks) {
      m->binary = _mm512_test_epi8_mask(classes, binary_bits_);
      m->line_feeds = _mm512_cmpeq_epi8_mask(v, line_feed_);
    }
    m->leads = _mm512_test_epi8_mask(classes, lead_bits_);
  }

 private:
  // A 16-byte table in each of the four lanes that the lookups use.
  static V Table(const unsigned char* table) {
    // The masked form, every lane kept: the plain one starts from a vector
    // left undefined, which the compiler warns of.
    return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  }
  static std::uint64_t Any(V v) { return _mm512_test_epi8_mask(v, v); }
  // The nibble tables `low` and `high` looked up for each byte of `v`, and
  // the two entries of each byte combined.
  V Lookup(V low, V high, V v) const {
    return _mm512_and_si512(
        _mm512_shuffle_epi8(low, _mm512_and_si512(v, nibble_)),
        _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble_)));
  }

  const V nibble_ = Splat(0x0F);
  const V table_low_ = Table(kClassNibbles.low);
  const V table_high_ = Table(kClassNibbles.high);
  const V follow_low_;
  const V follow_high_;
  const V second_follow_low_;
  const V second_follow_high_;
  const V binary_bits_ = Splat(kBinaryNibbleBits);
  const V lead_bits_ = Splat(kLeadNibbleBits);
  const V line_feed_ = Splat(0x0A);
};

}  // namespace

Cp932Skipper::Walk MakeAvx512Walk(const FirstUnitSpellings& spellings, void* storage) {
  return MakeVectorWalk<Avx512Ops>(spellings, storage);
}

}  // namespace kotosagu
