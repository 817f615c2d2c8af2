// The UTF-8 skipper's walk on 64-byte vectors. Every byte is checked
// against the bytes before it: the three bytes before a chunk are read with
// it, so a character cut by the chunk's start is checked whole. The 32-byte
// walk (utf8_skipper_avx2.cc) makes the same checks.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "text/skip_walks.h"
#include "text/utf8_walk.h"

namespace kotosagu {
namespace {

// The 64-byte walk's vector operations (text/utf8_walk.h).
struct Avx512Ops {
  using Vector = __m512i;
  using Mask = std::uint64_t;
  static constexpr std::size_t kChunk = 64;
  static Vector Set(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static Vector Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  static Mask Equal(Vector x, int b) { return _mm512_cmpeq_epi8_mask(x, Set(b)); }
  static Mask AtLeast(Vector x, int b) { return _mm512_cmpge_epu8_mask(x, Set(b)); }

  static void Examine(const Utf8Vectors<Avx512Ops>& s, bool binary, const unsigned char* c,
                      Mask& line_feeds, Mask& alone, Mask& within) {
    const __m512i cur = _mm512_loadu_si512(c);
    const __m512i p3 = _mm512_loadu_si512(c - 3);
    line_feeds = Equal(cur, 0x0A);
    Mask singles = 0;
    for (int i = 0; i < s.single_count; ++i) singles |= _mm512_cmpeq_epi8_mask(cur, s.singles[i]);
    if (singles != 0 && !s.any_follows) {
      // Only where the byte after may go on with the match.
      const __m512i next = _mm512_loadu_si512(c + 1);
      Mask follows = _mm512_cmple_epu8_mask(next, Set(0x20)) | AtLeast(next, 0x7F);
      for (int i = 0; i < s.follow_count; ++i)
        follows |= _mm512_cmpeq_epi8_mask(next, s.follows[i]);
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
};

}  // namespace

Utf8Skipper::Walk MakeUtf8Avx512Walk(const Utf8Spellings& spellings, void* storage) {
  if (!HaveAvx512()) return nullptr;
  MakeUtf8Vectors<Avx512Ops>(spellings, storage);
  return WalkUtf8<Avx512Ops>;
}

}  // namespace kotosagu
