// The skipper's walk with 16-byte vectors. The build compiles this file
// where the compiler targets x86-64, which always has SSE2.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/line_counts.h"
#include "text/skip/skip_ranges.h"
#include "text/skip/unit_spellings.h"
#include "text/skip/vector_masks.h"

namespace kotosagu {
namespace {

// A 32-byte vector as two SSE2 halves.
struct Sse2Ops {
  struct V {
    __m128i low, high;
  };
  using M = V;
  static constexpr unsigned kBytes = 32;

  static V Load(const unsigned char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
  }
  static V Splat(unsigned char b) {
    __m128i x = _mm_set1_epi8(static_cast<char>(b));
    return {x, x};
  }
  static V Equal(V a, V b) {
    return {_mm_cmpeq_epi8(a.low, b.low), _mm_cmpeq_epi8(a.high, b.high)};
  }
  static V Or(V a, V b) { return {_mm_or_si128(a.low, b.low), _mm_or_si128(a.high, b.high)}; }
  static V And(V a, V b) { return {_mm_and_si128(a.low, b.low), _mm_and_si128(a.high, b.high)}; }
  static V AndNot(V a, V b) {
    return {_mm_andnot_si128(a.low, b.low), _mm_andnot_si128(a.high, b.high)};
  }
  static std::uint32_t Mask(V v) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v.low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(v.high)) << 16;
  }

  // v in [kLow, kHigh]: one compare for one byte, else one add and one
  // signed compare, the add moving kLow to -128.
  template <unsigned char kLow, unsigned char kHigh>
  static V InRange(V v) {
    if constexpr (kLow == kHigh) return Equal(v, Splat(kLow));
    __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - kLow));
    __m128i limit = _mm_set1_epi8(static_cast<char>(0x80 + (kHigh - kLow) + 1));
    return {_mm_cmplt_epi8(_mm_add_epi8(v.low, shift), limit),
            _mm_cmplt_epi8(_mm_add_epi8(v.high, shift), limit)};
  }

  // v in any of the ranges `kRanges`, each compared with constants.
  template <const auto& kRanges>
  static V InRanges(V v) {
    return InRanges<kRanges>(v, std::make_index_sequence<std::size(kRanges)>());
  }
  template <const auto& kRanges, std::size_t kFirst, std::size_t... kRest>
  static V InRanges(V v, std::index_sequence<kFirst, kRest...>) {
    V in = InRange<kRanges[kFirst].low, kRanges[kFirst].high>(v);
    ((in = Or(in, InRange<kRanges[kRest].low, kRanges[kRest].high>(v))), ...);
    return in;
  }

  // Bytes a and below, unsigned.
  static V NotAbove(V v, V a) {
    return {_mm_cmpeq_epi8(_mm_min_epu8(v.low, a.low), v.low),
            _mm_cmpeq_epi8(_mm_min_epu8(v.high, a.high), v.high)};
  }

  explicit Sse2Ops(const FirstUnitSpellings& s) {
    for (int i = 0; i < 5; ++i) {
      follows_[i] = Splat(s.follows[i < s.follow_count ? i : 0]);
      second_follows_[i] = Splat(s.second.follows[i < s.second.follow_count ? i : 0]);
    }
  }

  // Bit i: byte i may follow the first unit in a match; and the second.
  std::uint32_t Follows(V v) const { return MayFollow(v, follows_); }
  std::uint32_t FollowsSecond(V v) const { return MayFollow(v, second_follows_); }
  // Set where byte i may not follow the first unit.
  V CannotFollow(V v) const { return Equal(MayFollowVector(v, follows_), Splat(0)); }

  static int Popcount(Mask64 x) { return PortablePopcount(x); }

  template <bool kBinaryChecks>
  void Classes(V v, ChunkMasks* m) const {
    if (kBinaryChecks) {
      V control = AndNot(InRanges<kControlSpaceRanges>(v), InRanges<kControlRanges>(v));
      m->binary = Mask(Or(control, InRanges<kBinaryAboveRanges>(v)));
      m->line_feeds = Mask(Equal(v, Splat(0x0A)));
    }
    m->leads = Mask(InRanges<kLeadRanges>(v));
  }

 private:
  // Bit i: byte i forms no unit (but for the lead byte of the ideographic
  // space, listed among the rest) or is one of the `listed` bytes.
  static std::uint32_t MayFollow(V v, const V* listed) { return Mask(MayFollowVector(v, listed)); }
  static V MayFollowVector(V v, const V* listed) {
    V f = InRanges<kNoUnitRanges>(v);
    for (int i = 0; i < 5; ++i) f = Or(f, Equal(v, listed[i]));
    return f;
  }

  V follows_[5];
  V second_follows_[5];
};

}  // namespace

Cp932Skipper::Walk MakeSse2Walk(const FirstUnitSpellings& spellings, void* storage) {
  return MakeVectorWalk<Sse2Ops>(spellings, storage);
}

}  // namespace kotosagu
