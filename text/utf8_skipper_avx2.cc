// The UTF-8 skipper's walk on 32-byte vectors: the checks of the 64-byte
// walk (utf8_skipper_avx512.cc), on AVX2's compares and byte masks.
#include <immintrin.h>

#include "text/skip_walks.h"
#include "text/utf8_walk.h"

namespace kotosagu {
namespace {

// Tests 32 bytes of text at once and reduces the answers to masks in which bit i stands for the
// byte at c + i. Compares leave 0xFF or 0 in each byte, so Examine can combine them before Bits
// collects them. Loads at c - 1, c - 2 and c - 3 line each byte up with those before it.
// MakeUtf8Avx2Walk builds the vectors Examine reads before it hands out the walk.
inline __m256i Set(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Takes only the top bit of each byte. Unsigned, so that a set bit 31 is not a sign that spreads
// when the mask is widened.
inline unsigned Bits(__m256i x) { return static_cast<unsigned>(_mm256_movemask_epi8(x)); }
inline __m256i Equal(__m256i x, __m256i y) { return _mm256_cmpeq_epi8(x, y); }
// Unsigned: x <= k.
inline __m256i AtMost(__m256i x, int k) { return Equal(_mm256_min_epu8(x, Set(k)), x); }
// Turns any set bit into 0xFF, since Bits would miss a byte such as 0x01.
inline __m256i NonZero(__m256i x) {
  return _mm256_xor_si256(Equal(x, _mm256_setzero_si256()), Set(0xFF));
}

// The 32-byte walk's vector operations (text/utf8_walk.h).
struct Avx2Ops {
  using Vector = __m256i;
  using Mask = unsigned;
  static constexpr std::size_t kChunk = 32;
  static Vector Set(int b) { return kotosagu::Set(b); }
  static Vector Load(const unsigned char* p) { return kotosagu::Load(p); }

  struct Checks;
};

struct Avx2Ops::Checks {
  const Utf8Vectors<Avx2Ops>& s;
  const bool binary;

  // The three bytes before `c` must be readable, and the one at c + 32 too whenever `next` is
  // loaded.
  void Examine(const unsigned char* c, Mask& line_feeds, Mask& starts, Mask& alone,
               Mask& within) const {
    const __m256i cur = Load(c);
    const __m256i p3 = Load(c - 3);
    const __m256i is_line_feed = Equal(cur, Set(0x0A));
    line_feeds = Bits(is_line_feed);
    __m256i singles = _mm256_setzero_si256();
    for (int i = 0; i < s.single_count; ++i)
      singles = _mm256_or_si256(singles, Equal(cur, s.singles[i]));
    if (!s.any_follows && Bits(singles) != 0) {
      const __m256i next = Load(c + 1);
      // AVX2's ordered byte compares are signed and would put 0x80 below 0x20, hence unsigned min
      // and max: max(next, 0x7F) equals next from 0x7F up.
      __m256i follows = _mm256_or_si256(AtMost(next, 0x20),
                                        _mm256_cmpeq_epi8(_mm256_max_epu8(next, Set(0x7F)), next));
      for (int i = 0; i < s.follow_count; ++i)
        follows = _mm256_or_si256(follows, Equal(next, s.follows[i]));
      singles = _mm256_and_si256(singles, follows);
    }
    starts = Bits(singles);
    alone = 0;
    if (!binary) {
      const __m256i allowed = _mm256_or_si256(_mm256_or_si256(is_line_feed, Equal(cur, Set(0x09))),
                                              Equal(cur, Set(0x0D)));
      alone = Bits(
          _mm256_or_si256(_mm256_andnot_si256(allowed, AtMost(cur, 0x1F)), Equal(cur, Set(0x7F))));
    }
    within = 0;
    if (Bits(_mm256_or_si256(cur, p3)) == 0) return;  // ASCII, all of it
    const __m256i p1 = Load(c - 1);
    const __m256i nibble = Set(0x0F);
    // The shift works on 16-bit units and drags in bits of the neighbouring byte, which the mask
    // removes.
    const __m256i before_high = _mm256_and_si256(_mm256_srli_epi16(p1, 4), nibble);
    const __m256i before_low = _mm256_and_si256(p1, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(cur, 4), nibble);
    const __m256i low = _mm256_and_si256(cur, nibble);
    __m256i spelt = _mm256_setzero_si256();
    for (int i = 0; i < s.pair_count; ++i) {
      spelt =
          _mm256_or_si256(spelt, _mm256_and_si256(Equal(p1, s.firsts[i]), Equal(cur, s.lasts[i])));
    }
    for (int i = 0; i < s.bank_count; ++i) {
      const __m256i* bank = s.banks[i];
      // A bit survives only if all four lookups have it; for E3 81 they are indexed by 3, E, 1 and
      // 8.
      const __m256i pairs = _mm256_and_si256(
          _mm256_and_si256(_mm256_shuffle_epi8(bank[0], before_low),
                           _mm256_shuffle_epi8(bank[1], before_high)),
          _mm256_and_si256(_mm256_shuffle_epi8(bank[2], low), _mm256_shuffle_epi8(bank[3], high)));
      spelt = _mm256_or_si256(spelt, NonZero(pairs));
    }
    starts |= Bits(spelt);
    __m256i inside = _mm256_setzero_si256();
    if (!binary) {
      const __m256i faults =
          _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(s.by_high_before, before_high),
                                            _mm256_shuffle_epi8(s.by_low_before, before_low)),
                           _mm256_shuffle_epi8(s.by_high, high));
      const __m256i p2 = Load(c - 2);
      // The top bit is left only by a byte from E0 up in p2 or F0 up in p3: E3 - 60 = 83, but DF -
      // 60 = 7F.
      const __m256i third_or_fourth =
          _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(p2, Set(0xE0 - 0x80)),
                                           _mm256_subs_epu8(p3, Set(0xF0 - 0x80))),
                           Set(0x80));
      inside = _mm256_or_si256(inside, NonZero(_mm256_xor_si256(faults, third_or_fourth)));
      // C2 80 to C2 9F: the C1 controls.
      inside = _mm256_or_si256(inside, _mm256_and_si256(Equal(p1, Set(0xC2)), AtMost(cur, 0x9F)));
    }
    within = Bits(inside);
  }
};

}  // namespace

Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings& spellings, void* storage) {
  // Without AVX2 the caller gets null and `storage` stays untouched.
  if (!HaveAvx2()) return nullptr;
  MakeUtf8Vectors<Avx2Ops>(spellings, storage);
  return WalkUtf8<Avx2Ops>;
}

}  // namespace kotosagu
