// The UTF-8 skipper's walk on 32-byte vectors: the checks of the 64-byte
// walk (utf8_skipper_avx512.cc), on AVX2's compares and byte masks.
#include <immintrin.h>

#include <new>

#include "text/skip_walks.h"
#include "text/utf8_faults.h"
#include "text/utf8_skip_ends.h"
#include "text/utf8_skipper.h"

namespace kotosagu {
namespace {

using namespace utf8_faults;
using Mask = unsigned;

inline __m256i Set(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline Mask Bits(__m256i x) { return static_cast<Mask>(_mm256_movemask_epi8(x)); }
inline __m256i Equal(__m256i x, __m256i y) { return _mm256_cmpeq_epi8(x, y); }
// Unsigned: x <= k.
inline __m256i AtMost(__m256i x, int k) { return Equal(_mm256_min_epu8(x, Set(k)), x); }
inline __m256i NonZero(__m256i x) {
  return _mm256_xor_si256(Equal(x, _mm256_setzero_si256()), Set(0xFF));
}

// The broadcast spellings and the fault tables, made once a pattern.
struct Spelled {
  bool any_follows;
  int follow_count;
  __m256i follows[2];
  int single_count;
  __m256i singles[Utf8Spellings::kMaxSingles];
  // Up to two pairs by a compare each; more by their nibble tables.
  int pair_count;
  __m256i firsts[2], lasts[2];
  int bank_count;
  __m256i banks[Utf8Spellings::kBanks][4];
  __m256i by_high_before, by_low_before, by_high;
};

// As the 64-byte walk's Examine.
inline void Examine(const Spelled& s, bool binary, const unsigned char* c, Mask& line_feeds,
                    Mask& alone, Mask& within) {
  const __m256i cur = Load(c);
  const __m256i p3 = Load(c - 3);
  const __m256i is_line_feed = Equal(cur, Set(0x0A));
  line_feeds = Bits(is_line_feed);
  __m256i singles = _mm256_setzero_si256();
  for (int i = 0; i < s.single_count; ++i)
    singles = _mm256_or_si256(singles, Equal(cur, s.singles[i]));
  if (!s.any_follows && Bits(singles) != 0) {
    const __m256i next = Load(c + 1);
    __m256i follows = _mm256_or_si256(AtMost(next, 0x20),
                                      _mm256_cmpeq_epi8(_mm256_max_epu8(next, Set(0x7F)), next));
    for (int i = 0; i < s.follow_count; ++i)
      follows = _mm256_or_si256(follows, Equal(next, s.follows[i]));
    singles = _mm256_and_si256(singles, follows);
  }
  __m256i lone = singles;
  if (!binary) {
    const __m256i allowed = _mm256_or_si256(_mm256_or_si256(is_line_feed, Equal(cur, Set(0x09))),
                                            Equal(cur, Set(0x0D)));
    lone = _mm256_or_si256(lone, _mm256_or_si256(_mm256_andnot_si256(allowed, AtMost(cur, 0x1F)),
                                                 Equal(cur, Set(0x7F))));
  }
  alone = Bits(lone);
  within = 0;
  if (Bits(_mm256_or_si256(cur, p3)) == 0) return;  // ASCII, all of it
  const __m256i p1 = Load(c - 1);
  const __m256i nibble = Set(0x0F);
  const __m256i before_high = _mm256_and_si256(_mm256_srli_epi16(p1, 4), nibble);
  const __m256i before_low = _mm256_and_si256(p1, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(cur, 4), nibble);
  const __m256i low = _mm256_and_si256(cur, nibble);
  __m256i inside = _mm256_setzero_si256();
  for (int i = 0; i < s.pair_count; ++i) {
    inside =
        _mm256_or_si256(inside, _mm256_and_si256(Equal(p1, s.firsts[i]), Equal(cur, s.lasts[i])));
  }
  for (int i = 0; i < s.bank_count; ++i) {
    const __m256i* bank = s.banks[i];
    const __m256i pairs = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(bank[0], before_low),
                         _mm256_shuffle_epi8(bank[1], before_high)),
        _mm256_and_si256(_mm256_shuffle_epi8(bank[2], low), _mm256_shuffle_epi8(bank[3], high)));
    inside = _mm256_or_si256(inside, NonZero(pairs));
  }
  if (!binary) {
    const __m256i faults =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(s.by_high_before, before_high),
                                          _mm256_shuffle_epi8(s.by_low_before, before_low)),
                         _mm256_shuffle_epi8(s.by_high, high));
    const __m256i p2 = Load(c - 2);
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

constexpr std::size_t kChunk = 32;

const unsigned char* Walk(const Utf8Skipper& skipper, const unsigned char* p,
                          const unsigned char* end, LineNumber& line_no) {
  const Spelled& s = *static_cast<const Spelled*>(skipper.storage());
  const bool binary = line_no == 0;
  const unsigned char* c = p;
  while (static_cast<std::size_t>(end - c) > kChunk) {
    Mask line_feeds, alone, within;
    Examine(s, binary, c, line_feeds, alone, within);
    if ((alone | within) != 0) {
      // A byte that is a character alone starts it; the character of any
      // other byte that may matter starts at most three bytes before it.
      const unsigned char* stop = end;
      if (within != 0) {
        const unsigned char* at = c + __builtin_ctz(within);
        stop = CharacterStart(at - 3 < p ? p : at - 3, p);
      }
      if (alone != 0 && c + __builtin_ctz(alone) < stop) stop = c + __builtin_ctz(alone);
      if (line_no != 0) {
        if (stop >= c) {
          Mask below = stop - c == 32 ? ~Mask{0} : (Mask{1} << (stop - c)) - 1;
          line_no += __builtin_popcount(line_feeds & below);
        } else {
          // Back in the chunk before, whose line feeds were counted.
          for (const unsigned char* q = stop; q < c; ++q) line_no -= *q == 0x0A;
        }
      }
      return stop;
    }
    if (line_no != 0) line_no += __builtin_popcount(line_feeds);
    c += kChunk;
  }
  return WalkEnd(c, p);
}

}  // namespace

Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings& spellings, void* storage) {
  if (!HaveAvx2()) return nullptr;
  static_assert(sizeof(Spelled) <= Utf8Skipper::kStorage, "the vectors fit the storage");
  static_assert(alignof(Spelled) <= Utf8Skipper::kStorageAlignment, "and its alignment");
  Spelled* s = new (storage) Spelled;
  s->any_follows = spellings.any_follows;
  s->follow_count = spellings.follow_count;
  for (int i = 0; i < s->follow_count; ++i) s->follows[i] = Set(spellings.follows[i]);
  s->single_count = spellings.single_count;
  for (int i = 0; i < s->single_count; ++i) s->singles[i] = Set(spellings.singles[i]);
  s->pair_count = spellings.pair_count <= 2 ? spellings.pair_count : 0;
  for (int i = 0; i < s->pair_count; ++i) {
    s->firsts[i] = Set(spellings.pairs[i][0]);
    s->lasts[i] = Set(spellings.pairs[i][1]);
  }
  s->bank_count = s->pair_count == 0 ? spellings.bank_count : 0;
  for (int i = 0; i < s->bank_count; ++i) {
    for (int t = 0; t < 4; ++t) s->banks[i][t] = Load(spellings.banks[i][t]);
  }
  s->by_high_before = Load(kByHighBefore.bytes);
  s->by_low_before = Load(kByLowBefore.bytes);
  s->by_high = Load(kByHigh.bytes);
  return Walk;
}

}  // namespace kotosagu
