// The UTF-8 skipper's walk on 32-byte vectors: the checks of the 64-byte
// walk (utf8_skipper_avx512.cc), on AVX2's compares and byte masks.
#include <immintrin.h>

#include "text/skip/skip_method.h"
#include "text/skip/utf8_walk.h"

namespace kotosagu {
namespace {

inline __m256i Set(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// Set(b), as a value the compiler cannot see through, so that it keeps it
// (or reads it from the stack) instead of making it afresh every chunk.
inline __m256i Kept(int b) {
  __m256i v = Set(b);
  __asm__("" : "+x"(v));
  return v;
}
inline unsigned Bits(__m256i x) { return static_cast<unsigned>(_mm256_movemask_epi8(x)); }
inline __m256i Equal(__m256i x, __m256i y) { return _mm256_cmpeq_epi8(x, y); }
// Unsigned: x <= k.
inline __m256i AtMost(__m256i x, __m256i k) { return Equal(_mm256_min_epu8(x, k), x); }
inline __m256i NonZero(__m256i x, __m256i ones) {
  return _mm256_xor_si256(Equal(x, _mm256_setzero_si256()), ones);
}

// The 32-byte walk's vector operations (text/skip/utf8_walk.h), for
// spellings without single bytes, with them, or with those of a common
// letter (Utf8Spellings::common_singles).
enum class Singles { kNone, kSome, kCommon };
template <Singles kSingles>
struct Avx2Ops {
  using Vector = __m256i;
  using Mask = unsigned;
  static constexpr std::size_t kChunk = 32;
  static Vector Set(int b) { return kotosagu::Set(b); }
  static Vector Load(const unsigned char* p) { return kotosagu::Load(p); }

  struct Checks;
};

template <Singles kSingles>
struct Avx2Ops<kSingles>::Checks {
  const Utf8Vectors<Avx2Ops>& s;
  const bool binary;
  const __m256i line_feed = Kept(0x0A), tab = Kept(0x09), carriage_return = Kept(0x0D),
                below_space = Kept(0x1F), space = Kept(0x20), del = Kept(0x7F), nibble = Kept(0x0F),
                three = Kept(0xE0 - 0x80), four = Kept(0xF0 - 0x80), high_bit = Kept(0x80),
                c2 = Kept(0xC2), c1_last = Kept(0x9F), ones = Kept(0xFF);

  bool Examine(const unsigned char* c, bool look_for_ascii, Mask& line_feeds, Mask& starts,
               Mask& alone, Mask& within) const {
    const __m256i cur = Load(c);
    const __m256i p3 = Load(c - 3);
    const __m256i is_line_feed = Equal(cur, line_feed);
    line_feeds = Bits(is_line_feed);
    __m256i singles = _mm256_setzero_si256();
    for (int i = 0; kSingles != Singles::kNone && i < s.single_count; ++i)
      singles = _mm256_or_si256(singles, Equal(cur, s.singles[i]));
    starts = Bits(singles);
    if (kSingles != Singles::kNone && !s.any_follows &&
        (kSingles == Singles::kCommon || starts != 0)) {
      // As on 64 bytes: bits for the bytes from c + 1 that form no unit,
      // those of them passed over, and the spellings of the second unit
      // and the third.
      const __m256i next = Load(c + 1);
      const Mask white = Bits(AtMost(next, space));
      const Mask no_unit = white | Bits(Equal(_mm256_max_epu8(next, del), next));
      Mask second = Bits(Equal(_mm256_or_si256(next, s.follow_fold), s.follow_key));
      starts &= second | no_unit;
      if (starts != 0) {
        const auto go_on = [no_unit, white](Mask may) {
          const Mask then = may | no_unit;
          return then & (~white | then >> 1 | Mask{1} << 31);
        };
        if (!s.any_follows_after && (starts & second) != 0) {
          second &= go_on(Bits(Equal(_mm256_or_si256(next, s.after_fold), s.after_key))) >> 1 |
                    Mask{1} << 31;
        }
        starts &= go_on(second);
      }
    }
    alone = 0;
    if (!binary) {
      // Control bytes other than tab, line feed and carriage return, and
      // DEL; those below 0x20 looked at closely only where there are any
      // but line feeds.
      alone = Bits(Equal(cur, del));
      const __m256i controls = _mm256_andnot_si256(is_line_feed, AtMost(cur, below_space));
      if (Bits(controls) != 0) {
        const __m256i allowed = _mm256_or_si256(Equal(cur, tab), Equal(cur, carriage_return));
        alone |= Bits(_mm256_andnot_si256(allowed, controls));
      }
    }
    within = 0;
    // On 32 bytes the look is always made: asked for only at times, it
    // measured slower.
    static_cast<void>(look_for_ascii);
    if (Bits(_mm256_or_si256(cur, p3)) == 0) return true;
    const __m256i p1 = Load(c - 1);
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
      const __m256i pairs = _mm256_and_si256(
          _mm256_and_si256(_mm256_shuffle_epi8(bank[0], before_low),
                           _mm256_shuffle_epi8(bank[1], before_high)),
          _mm256_and_si256(_mm256_shuffle_epi8(bank[2], low), _mm256_shuffle_epi8(bank[3], high)));
      spelt = _mm256_or_si256(spelt, NonZero(pairs, ones));
    }
    starts |= Bits(spelt);
    __m256i inside = _mm256_setzero_si256();
    if (!binary) {
      const __m256i faults =
          _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(s.by_high_before, before_high),
                                            _mm256_shuffle_epi8(s.by_low_before, before_low)),
                           _mm256_shuffle_epi8(s.by_high, high));
      const __m256i p2 = Load(c - 2);
      const __m256i third_or_fourth = _mm256_and_si256(
          _mm256_or_si256(_mm256_subs_epu8(p2, three), _mm256_subs_epu8(p3, four)), high_bit);
      inside = _mm256_or_si256(inside, NonZero(_mm256_xor_si256(faults, third_or_fourth), ones));
      // C2 80 to C2 9F: the C1 controls.
      inside = _mm256_or_si256(inside, _mm256_and_si256(Equal(p1, c2), AtMost(cur, c1_last)));
    }
    within = Bits(inside);
    return false;
  }
};

}  // namespace

Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings& spellings, void* storage) {
  if (!HaveAvx2()) return nullptr;
  if (spellings.single_count == 0) {
    MakeUtf8Vectors<Avx2Ops<Singles::kNone>>(spellings, storage);
    return WalkUtf8<Avx2Ops<Singles::kNone>>;
  }
  if (spellings.common_singles) {
    MakeUtf8Vectors<Avx2Ops<Singles::kCommon>>(spellings, storage);
    return WalkUtf8<Avx2Ops<Singles::kCommon>>;
  }
  MakeUtf8Vectors<Avx2Ops<Singles::kSome>>(spellings, storage);
  return WalkUtf8<Avx2Ops<Singles::kSome>>;
}

}  // namespace kotosagu
