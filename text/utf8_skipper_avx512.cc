// The UTF-8 skipper's walk on 64-byte vectors, its checks those of the
// 32-byte walk (utf8_skipper_avx2.cc) made on the compare masks.
#include <immintrin.h>

#include <cstdint>

#include "text/skip_walks.h"
#include "text/utf8_skip_ends.h"
#include "text/utf8_skipper.h"

namespace kotosagu {
namespace {

using Mask = std::uint64_t;

inline __m512i Set(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
inline Mask Equal(__m512i x, int b) { return _mm512_cmpeq_epi8_mask(x, Set(b)); }
inline Mask AtLeast(__m512i x, int b) { return _mm512_cmpge_epu8_mask(x, Set(b)); }

// The broadcast spellings, made once a walk.
struct Spelled {
  bool binary;  // the text is judged binary already: only the spellings matter
  bool any_follows;
  int follow_count;
  __m512i follows[2];
  int single_count;
  __m512i singles[Utf8Spellings::kMaxSingles];
  int pair_count;
  __m512i firsts[Utf8Spellings::kMaxPairs];
  __m512i lasts[Utf8Spellings::kMaxPairs];
};

inline Mask Examine(const Spelled& s, const unsigned char* c, Mask& line_feeds) {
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
  Mask flags = singles;
  if (!s.binary) {
    // Control bytes other than tab, line feed and carriage return, and DEL.
    flags |= (_mm512_cmplt_epu8_mask(cur, Set(0x20)) &
              ~(line_feeds | Equal(cur, 0x09) | Equal(cur, 0x0D))) |
             Equal(cur, 0x7F);
  }
  if (_mm512_movepi8_mask(_mm512_or_si512(cur, p3)) == 0) return flags;  // ASCII, all of it
  const __m512i p1 = _mm512_loadu_si512(c - 1);
  for (int i = 0; i < s.pair_count; ++i) {
    flags |= _mm512_cmpeq_epi8_mask(p1, s.firsts[i]) & _mm512_cmpeq_epi8_mask(cur, s.lasts[i]);
  }
  // Once the text is judged binary, what is not valid changes nothing.
  if (s.binary) return flags;
  const __m512i p2 = _mm512_loadu_si512(c - 2);
  const Mask is_continuation = _mm512_cmpeq_epi8_mask(_mm512_and_si512(cur, Set(0xC0)), Set(0x80));
  const Mask reached = AtLeast(p1, 0xC0) | AtLeast(p2, 0xE0) | AtLeast(p3, 0xF0);
  flags |= is_continuation ^ reached;
  flags |= _mm512_cmpeq_epi8_mask(_mm512_and_si512(cur, Set(0xFE)), Set(0xC0)) | AtLeast(cur, 0xF5);
  const Mask below_a0 = _mm512_cmplt_epu8_mask(cur, Set(0xA0));
  const Mask below_90 = _mm512_cmplt_epu8_mask(cur, Set(0x90));
  flags |= ((Equal(p1, 0xE0) | Equal(p1, 0xC2)) & below_a0) | (Equal(p1, 0xED) & ~below_a0) |
           (Equal(p1, 0xF0) & below_90) | (Equal(p1, 0xF4) & ~below_90);
  return flags;
}

constexpr std::size_t kChunk = 64;

const unsigned char* Walk(const Utf8Spellings& spellings, const unsigned char* p,
                          const unsigned char* end, LineNumber& line_no) {
  Spelled s;
  s.binary = line_no == 0;
  s.any_follows = spellings.any_follows;
  s.follow_count = spellings.follow_count;
  for (int i = 0; i < s.follow_count; ++i) s.follows[i] = Set(spellings.follows[i]);
  s.single_count = spellings.single_count;
  for (int i = 0; i < s.single_count; ++i) s.singles[i] = Set(spellings.singles[i]);
  s.pair_count = spellings.pair_count;
  for (int i = 0; i < s.pair_count; ++i) {
    s.firsts[i] = Set(spellings.pairs[i][0]);
    s.lasts[i] = Set(spellings.pairs[i][1]);
  }
  const unsigned char* c = p;
  while (static_cast<std::size_t>(end - c) > kChunk) {
    Mask line_feeds;
    Mask flags = Examine(s, c, line_feeds);
    if (flags != 0) {
      // The character of the first byte that may matter starts at most
      // three bytes before it.
      const unsigned char* at = c + __builtin_ctzll(flags);
      const unsigned char* stop = CharacterStart(at - 3 < p ? p : at - 3, p);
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

Utf8Skipper::Walk Utf8Avx512Walk() { return HaveAvx512() ? Walk : nullptr; }

}  // namespace kotosagu
