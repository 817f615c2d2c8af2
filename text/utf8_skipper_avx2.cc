// The UTF-8 skipper's walk on 32-byte vectors. Every byte is checked
// against the byte or two before it: the three bytes before a chunk are
// read with it, so a character cut by the chunk's start is checked whole.
#include <immintrin.h>

#include "text/skip_walks.h"
#include "text/utf8_skip_ends.h"
#include "text/utf8_skipper.h"

namespace kotosagu {
namespace {

// Byte compares, unsigned: x >= k, x < k.
inline __m256i AtLeast(__m256i x, __m256i k) { return _mm256_cmpeq_epi8(_mm256_max_epu8(x, k), x); }
inline __m256i Set(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }

// The bits of the chunk at `c` (with its three bytes before) that may
// matter: a byte of a character that is not valid UTF-8 or is a C1
// control, at or up to three bytes past the character's start; a control
// byte that may judge the text binary; the last byte of what may spell the
// first unit. And, in `line_feeds`, its line feeds.
inline unsigned Examine(const Utf8Spellings& s, const unsigned char* c, unsigned& line_feeds) {
  const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
  const __m256i p3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - 3));
  line_feeds = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cur, Set(0x0A))));
  // Control bytes other than tab, line feed and carriage return, and DEL.
  const __m256i control = _mm256_andnot_si256(
      _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(cur, Set(0x09)), _mm256_cmpeq_epi8(cur, Set(0x0A))),
          _mm256_cmpeq_epi8(cur, Set(0x0D))),
      _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(cur, Set(0x1F)), cur),
                      _mm256_cmpeq_epi8(cur, Set(0x7F))));
  __m256i flags = control;
  for (int i = 0; i < s.single_count; ++i) {
    flags = _mm256_or_si256(flags, _mm256_cmpeq_epi8(cur, Set(s.singles[i])));
  }
  if (_mm256_movemask_epi8(_mm256_or_si256(cur, p3)) == 0) {
    return static_cast<unsigned>(_mm256_movemask_epi8(flags));  // ASCII, all of it
  }
  const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - 1));
  const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - 2));
  // A byte is a continuation exactly where a lead byte up to three before
  // reaches it.
  const __m256i is_continuation = _mm256_cmpeq_epi8(_mm256_and_si256(cur, Set(0xC0)), Set(0x80));
  const __m256i reached = _mm256_or_si256(
      AtLeast(p1, Set(0xC0)), _mm256_or_si256(AtLeast(p2, Set(0xE0)), AtLeast(p3, Set(0xF0))));
  flags = _mm256_or_si256(flags, _mm256_xor_si256(is_continuation, reached));
  // Bytes that are never UTF-8: C0, C1, F5 to FF.
  flags = _mm256_or_si256(flags, _mm256_cmpeq_epi8(_mm256_and_si256(cur, Set(0xFE)), Set(0xC0)));
  flags = _mm256_or_si256(flags, AtLeast(cur, Set(0xF5)));
  // Second bytes out of their lead's range: overlong forms, surrogates,
  // past U+10FFFF; and C2 80 to C2 9F, the C1 controls.
  const __m256i below_a0 = _mm256_cmpeq_epi8(_mm256_min_epu8(cur, Set(0x9F)), cur);
  const __m256i below_90 = _mm256_cmpeq_epi8(_mm256_min_epu8(cur, Set(0x8F)), cur);
  __m256i range = _mm256_and_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(p1, Set(0xE0)), _mm256_cmpeq_epi8(p1, Set(0xC2))),
      below_a0);
  range = _mm256_or_si256(range, _mm256_andnot_si256(below_a0, _mm256_cmpeq_epi8(p1, Set(0xED))));
  range = _mm256_or_si256(range, _mm256_and_si256(below_90, _mm256_cmpeq_epi8(p1, Set(0xF0))));
  range = _mm256_or_si256(range, _mm256_andnot_si256(below_90, _mm256_cmpeq_epi8(p1, Set(0xF4))));
  flags = _mm256_or_si256(flags, range);
  for (int i = 0; i < s.pair_count; ++i) {
    flags = _mm256_or_si256(flags, _mm256_and_si256(_mm256_cmpeq_epi8(p1, Set(s.pairs[i][0])),
                                                    _mm256_cmpeq_epi8(cur, Set(s.pairs[i][1]))));
  }
  return static_cast<unsigned>(_mm256_movemask_epi8(flags));
}

// Where the character that holds `at` starts, not before `floor`.
constexpr std::size_t kChunk = 32;

const unsigned char* Walk(const Utf8Skipper& skipper, const unsigned char* p,
                          const unsigned char* end, LineNumber& line_no) {
  const Utf8Spellings& spellings = skipper.spellings();
  const unsigned char* c = p;
  while (static_cast<std::size_t>(end - c) > kChunk) {
    unsigned line_feeds;
    unsigned flags = Examine(spellings, c, line_feeds);
    if (flags != 0) {
      // The character of the first byte that may matter starts at most
      // three bytes before it.
      const unsigned char* at = c + __builtin_ctz(flags);
      const unsigned char* stop = CharacterStart(at - 3 < p ? p : at - 3, p);
      if (line_no != 0) {
        if (stop >= c) {
          auto below = static_cast<unsigned>((1ULL << (stop - c)) - 1);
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

Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings&, void*) {
  return HaveAvx2() ? Walk : nullptr;
}

}  // namespace kotosagu
