// The UTF-8 skipper's walk on 64-byte vectors. Every byte is checked
// against the bytes before it: the three bytes before a chunk are read with
// it, so a character cut by the chunk's start is checked whole. The 32-byte
// walk (utf8_skipper_avx2.cc) makes the same checks.
#include <immintrin.h>

#include <cstdint>
#include <new>

#include "text/skip_walks.h"
#include "text/utf8_faults.h"
#include "text/utf8_skip_ends.h"
#include "text/utf8_skipper.h"

namespace kotosagu {
namespace {

using namespace utf8_faults;
using Mask = std::uint64_t;

inline __m512i Set(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
inline Mask Equal(__m512i x, int b) { return _mm512_cmpeq_epi8_mask(x, Set(b)); }
inline Mask AtLeast(__m512i x, int b) { return _mm512_cmpge_epu8_mask(x, Set(b)); }

// The broadcast spellings and the fault tables, made once a pattern.
struct Spelled {
  bool any_follows;
  int follow_count;
  __m512i follows[2];
  int single_count;
  __m512i singles[Utf8Spellings::kMaxSingles];
  // Up to two pairs by a compare each; more by their nibble tables.
  int pair_count;
  __m512i firsts[2], lasts[2];
  int bank_count;
  __m512i banks[Utf8Spellings::kBanks][4];
  // The fault tables, each of 16 entries in every lane.
  __m512i by_high_before, by_low_before, by_high;
};

inline __m512i Load(const Table& table) { return _mm512_load_si512(table.bytes); }

inline void Examine(const Spelled& s, bool binary, const unsigned char* c, Mask& line_feeds,
                    Mask& alone, Mask& within) {
  const __m512i cur = _mm512_loadu_si512(c);
  const __m512i p3 = _mm512_loadu_si512(c - 3);
  line_feeds = Equal(cur, 0x0A);
  Mask singles = 0;
  for (int i = 0; i < s.single_count; ++i) singles |= _mm512_cmpeq_epi8_mask(cur, s.singles[i]);
  if (singles != 0 && !s.any_follows) {
    // Only where the byte after may go on with the match.
    const __m512i next = _mm512_loadu_si512(c + 1);
    Mask follows = _mm512_cmple_epu8_mask(next, Set(0x20)) | AtLeast(next, 0x7F);
    for (int i = 0; i < s.follow_count; ++i) follows |= _mm512_cmpeq_epi8_mask(next, s.follows[i]);
    singles &= follows;
  }
  alone = singles;
  within = 0;
  if (!binary) {
    // Control bytes other than tab, line feed and carriage return, and DEL.
    alone |= (_mm512_cmplt_epu8_mask(cur, Set(0x20)) &
              ~(line_feeds | Equal(cur, 0x09) | Equal(cur, 0x0D))) |
             Equal(cur, 0x7F);
  }
  if (_mm512_movepi8_mask(_mm512_or_si512(cur, p3)) == 0) return;  // ASCII, all of it
  const __m512i p1 = _mm512_loadu_si512(c - 1);
  const __m512i nibble = Set(0x0F);
  const __m512i before_high = _mm512_and_si512(_mm512_srli_epi16(p1, 4), nibble);
  const __m512i before_low = _mm512_and_si512(p1, nibble);
  const __m512i high = _mm512_and_si512(_mm512_srli_epi16(cur, 4), nibble);
  const __m512i low = _mm512_and_si512(cur, nibble);
  for (int i = 0; i < s.pair_count; ++i) {
    within |= _mm512_cmpeq_epi8_mask(p1, s.firsts[i]) & _mm512_cmpeq_epi8_mask(cur, s.lasts[i]);
  }
  for (int i = 0; i < s.bank_count; ++i) {
    const __m512i* bank = s.banks[i];
    const __m512i pairs = _mm512_and_si512(
        _mm512_and_si512(_mm512_shuffle_epi8(bank[0], before_low),
                         _mm512_shuffle_epi8(bank[1], before_high)),
        _mm512_and_si512(_mm512_shuffle_epi8(bank[2], low), _mm512_shuffle_epi8(bank[3], high)));
    within |= _mm512_test_epi8_mask(pairs, pairs);
  }
  // Once the text is judged binary, what is not valid changes nothing.
  if (binary) return;
  // Each pair of a byte and the one before it, by three nibble lookups: the
  // bits of the faults that pair may show, which all three must have.
  const __m512i faults =
      _mm512_and_si512(_mm512_and_si512(_mm512_shuffle_epi8(s.by_high_before, before_high),
                                        _mm512_shuffle_epi8(s.by_low_before, before_low)),
                       _mm512_shuffle_epi8(s.by_high, high));
  // Two continuations in a row are right only as the third or fourth byte
  // of a character: where a lead byte of three or four bytes stands two or
  // three back.
  const __m512i p2 = _mm512_loadu_si512(c - 2);
  const __m512i third_or_fourth =
      _mm512_and_si512(_mm512_or_si512(_mm512_subs_epu8(p2, Set(0xE0 - 0x80)),
                                       _mm512_subs_epu8(p3, Set(0xF0 - 0x80))),
                       Set(0x80));
  const __m512i wrong = _mm512_xor_si512(faults, third_or_fourth);
  within |= _mm512_test_epi8_mask(wrong, wrong);
  // C2 80 to C2 9F: the C1 controls.
  within |= Equal(p1, 0xC2) & _mm512_cmplt_epu8_mask(cur, Set(0xA0));
}

constexpr std::size_t kChunk = 64;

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
        const unsigned char* at = c + __builtin_ctzll(within);
        stop = CharacterStart(at - 3 < p ? p : at - 3, p);
      }
      if (alone != 0 && c + __builtin_ctzll(alone) < stop) stop = c + __builtin_ctzll(alone);
      if (line_no != 0) {
        if (stop >= c) {
          Mask below = stop - c == 64 ? ~Mask{0} : (Mask{1} << (stop - c)) - 1;
          line_no += __builtin_popcountll(line_feeds & below);
        } else {
          // Back in the chunk before, whose line feeds were counted.
          for (const unsigned char* q = stop; q < c; ++q) line_no -= *q == 0x0A;
        }
      }
      return stop;
    }
    if (line_no != 0) line_no += __builtin_popcountll(line_feeds);
    c += kChunk;
  }
  return WalkEnd(c, p);
}

}  // namespace

Utf8Skipper::Walk MakeUtf8Avx512Walk(const Utf8Spellings& spellings, void* storage) {
  if (!HaveAvx512()) return nullptr;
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
    for (int t = 0; t < 4; ++t) s->banks[i][t] = _mm512_loadu_si512(spellings.banks[i][t]);
  }
  s->by_high_before = Load(kByHighBefore);
  s->by_low_before = Load(kByLowBefore);
  s->by_high = Load(kByHigh);
  return Walk;
}

}  // namespace kotosagu
