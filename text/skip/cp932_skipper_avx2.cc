// The skipper's walk with 32-byte vectors. The build compiles this file for
// AVX2 on x86-64; it runs only where the processor has AVX2.

#include <immintrin.h>

#include <cstdint>

#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/skip_nibbles.h"
#include "text/skip/unit_spellings.h"
#include "text/skip/vector_masks.h"

namespace kotosagu {
namespace {

struct Avx2Ops {
  using V = __m256i;
  using M = __m256i;
  static constexpr unsigned kBytes = 32;

  static V Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static V Splat(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static V Equal(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static std::uint32_t Mask(V v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

  // Bytes a and below, unsigned.
  static V NotAbove(V v, V a) { return Equal(_mm256_min_epu8(v, a), v); }

  explicit Avx2Ops(const FirstUnitSpellings& s)
      : follow_low_(Table(s.follow_low)),
        follow_high_(Table(s.follow_high)),
        second_follow_low_(Table(s.second.follow_low)),
        second_follow_high_(Table(s.second.follow_high)) {}

  // Bit i: byte i may follow the first unit in a match; and the second.
  std::uint32_t Follows(V v) const { return Any(Lookup(follow_low_, follow_high_, v)); }
  // Set where byte i may not follow the first unit.
  M CannotFollow(V v) const {
    return Equal(Lookup(follow_low_, follow_high_, v), _mm256_setzero_si256());
  }
  std::uint32_t FollowsSecond(V v) const {
    return Any(Lookup(second_follow_low_, second_follow_high_, v));
  }

  template <bool kBinaryChecks>
  void Classes(V v, ChunkMasks* m) const {
    V classes = Lookup(table_low_, table_high_, v);
    if (kBinaryChecks) {
      m->binary = Any(And(classes, binary_bits_));
      m->line_feeds = Mask(Equal(v, line_feed_));
    }
    m->leads = Any(And(classes, lead_bits_));
  }

  static int Popcount(std::uint64_t x) { return __builtin_popcountll(x); }

 private:
  static V Table(const unsigned char* table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
  }
  // Bit i: byte i of `v` is not zero.
  static std::uint32_t Any(V v) { return ~Mask(Equal(v, _mm256_setzero_si256())); }
  // The nibble tables `low` and `high` looked up for each byte of `v`, and
  // the two entries of each byte combined.
  V Lookup(V low, V high, V v) const {
    return And(_mm256_shuffle_epi8(low, And(v, nibble_)),
               _mm256_shuffle_epi8(high, And(_mm256_srli_epi16(v, 4), nibble_)));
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

Cp932Skipper::Walk MakeAvx2Walk(const FirstUnitSpellings& spellings, void* storage) {
  return MakeVectorWalk<Avx2Ops>(spellings, storage);
}

}  // namespace kotosagu
