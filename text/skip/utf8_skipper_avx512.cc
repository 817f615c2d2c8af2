// The UTF-8 skipper's walk on 64-byte vectors. Every byte is checked
// against the bytes before it: the three bytes before a chunk are read with
// it, so a character cut by the chunk's start is checked whole. The 32-byte
// walk (utf8_skipper_avx2.cc) makes the same checks. Each shape of the
// spellings (how many single bytes, pairs and banks) has a walk of its own,
// so that its vectors stay in registers through the loop.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "text/skip/skip_method.h"
#include "text/skip/utf8_walk.h"

namespace kotosagu {
namespace {

using Mask = std::uint64_t;

inline __m512i Set(int b) { return _mm512_set1_epi8(static_cast<char>(b)); }
// Set(b), as a value the compiler cannot see through, so that it keeps it.
inline __m512i Kept(int b) {
  __m512i v = Set(b);
  __asm__("" : "+v"(v));
  return v;
}

// The 64-byte walk's vector operations (text/skip/utf8_walk.h), for
// spellings of kSingles single bytes and kPairs pairs by compares, or
// kBanks banks of pairs by nibble tables; kCommon for those of a common
// letter (Utf8Spellings::common_singles), whose next bytes every chunk
// looks at.
template <int kSingles, int kPairs, int kBanks, bool kCommon = false>
struct Avx512Ops {
  using Vector = __m512i;
  using Mask = kotosagu::Mask;
  static constexpr std::size_t kChunk = 64;
  static Vector Set(int b) { return kotosagu::Set(b); }
  static Vector Load(const unsigned char* p) { return _mm512_loadu_si512(p); }

  struct Checks {
    // Arrays of at least one, never read beyond the counts.
    __m512i singles[kSingles + 1];
    __m512i firsts[kPairs + 1], lasts[kPairs + 1];
    __m512i banks[kBanks + 1][4];
    // As Utf8Vectors holds them.
    __m512i follow_key, follow_fold, after_key, after_fold, single_key, single_fold;
    __m512i by_high_before, by_low_before, by_high;
    // The walk's constants, made once a walk: a compiler left to itself
    // makes each afresh every chunk, two instructions each.
    __m512i line_feed = Kept(0x0A), tab = Kept(0x09), carriage_return = Kept(0x0D),
            space = Kept(0x20), del = Kept(0x7F), nibble = Kept(0x0F), three = Kept(0xE0 - 0x80),
            four = Kept(0xF0 - 0x80), high_bit = Kept(0x80), c2 = Kept(0xC2), c1_end = Kept(0xA0);
    bool any_follows;
    bool any_follows_after;
    bool fold_singles;
    bool binary;

    Checks(const Utf8Vectors<Avx512Ops>& s, bool judged_binary)
        : by_high_before(s.by_high_before),
          by_low_before(s.by_low_before),
          by_high(s.by_high),
          any_follows(s.any_follows),
          any_follows_after(s.any_follows_after),
          fold_singles(kSingles == 2 && s.fold_singles),
          binary(judged_binary) {
      for (int i = 0; i < kSingles; ++i) singles[i] = s.singles[i];
      for (int i = 0; i < kPairs; ++i) {
        firsts[i] = s.firsts[i];
        lasts[i] = s.lasts[i];
      }
      for (int i = 0; i < kBanks; ++i) {
        for (int t = 0; t < 4; ++t) banks[i][t] = s.banks[i][t];
      }
      follow_key = s.follow_key;
      follow_fold = s.follow_fold;
      after_key = s.after_key;
      after_fold = s.after_fold;
      single_key = s.single_key;
      single_fold = s.single_fold;
    }

    bool Examine(const unsigned char* c, bool look_for_ascii, Mask& line_feeds, Mask& starts,
                 Mask& alone, Mask& within) const {
      const __m512i cur = _mm512_loadu_si512(c);
      const __m512i p3 = _mm512_loadu_si512(c - 3);
      line_feeds = _mm512_cmpeq_epi8_mask(cur, line_feed);
      Mask singles_at = 0;
      if (kSingles == 2 && fold_singles) {
        singles_at = _mm512_cmpeq_epi8_mask(_mm512_or_si512(cur, single_fold), single_key);
      } else {
        for (int i = 0; i < kSingles; ++i) singles_at |= _mm512_cmpeq_epi8_mask(cur, singles[i]);
      }
      if (kSingles > 0 && !any_follows && (kCommon || singles_at != 0)) {
        // Only where the byte after may go on with the match. Bits for the
        // bytes from c + 1: those that form no unit, and those of them that
        // the matcher passes over (spaces, line breaks and other controls),
        // after which the byte after is looked at.
        const __m512i next = _mm512_loadu_si512(c + 1);
        const Mask white = _mm512_cmple_epu8_mask(next, space);
        const Mask no_unit = white | _mm512_cmpge_epu8_mask(next, del);
        Mask second = _mm512_cmpeq_epi8_mask(_mm512_or_si512(next, follow_fold), follow_key);
        singles_at &= second | no_unit;
        if (singles_at != 0) {
          // Where a byte (not the last, whose next is not read) may go on
          // after a unit whose next unit is spelt by `may`: itself, or the
          // byte after a space.
          const auto go_on = [no_unit, white](Mask may) {
            const Mask then = may | no_unit;
            return then & (~white | then >> 1 | Mask{1} << 63);
          };
          if (!any_follows_after && (singles_at & second) != 0) {
            second &=
                go_on(_mm512_cmpeq_epi8_mask(_mm512_or_si512(next, after_fold), after_key)) >> 1 |
                Mask{1} << 63;
          }
          singles_at &= go_on(second);
        }
      }
      starts = singles_at;
      alone = 0;
      within = 0;
      if (!binary) {
        // Control bytes other than tab, line feed and carriage return, and
        // DEL; those below 0x20 looked at closely only where there are any
        // but line feeds.
        alone = _mm512_cmpeq_epi8_mask(cur, del);
        const Mask controls = _mm512_cmplt_epu8_mask(cur, space) & ~line_feeds;
        if (controls != 0) {
          alone |= _mm512_mask_cmpneq_epi8_mask(_mm512_mask_cmpneq_epi8_mask(controls, cur, tab),
                                                cur, carriage_return);
        }
      }
      if (look_for_ascii && _mm512_movepi8_mask(_mm512_or_si512(cur, p3)) == 0) return true;
      const __m512i p1 = _mm512_loadu_si512(c - 1);
      const __m512i before_high = _mm512_and_si512(_mm512_srli_epi16(p1, 4), nibble);
      const __m512i before_low = _mm512_and_si512(p1, nibble);
      const __m512i high = _mm512_and_si512(_mm512_srli_epi16(cur, 4), nibble);
      for (int i = 0; i < kPairs; ++i) {
        starts |= _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(p1, firsts[i]), cur, lasts[i]);
      }
      if (kBanks > 0) {
        const __m512i low = _mm512_and_si512(cur, nibble);
        for (int i = 0; i < kBanks; ++i) {
          const __m512i pairs =
              _mm512_and_si512(_mm512_and_si512(_mm512_shuffle_epi8(banks[i][0], before_low),
                                                _mm512_shuffle_epi8(banks[i][1], before_high)),
                               _mm512_and_si512(_mm512_shuffle_epi8(banks[i][2], low),
                                                _mm512_shuffle_epi8(banks[i][3], high)));
          starts |= _mm512_test_epi8_mask(pairs, pairs);
        }
      }
      // Once the text is judged binary, what is not valid changes nothing.
      if (binary) return false;
      // Each pair of a byte and the one before it, by three nibble lookups:
      // the bits of the faults that pair may show, which all three must have.
      const __m512i faults =
          _mm512_and_si512(_mm512_and_si512(_mm512_shuffle_epi8(by_high_before, before_high),
                                            _mm512_shuffle_epi8(by_low_before, before_low)),
                           _mm512_shuffle_epi8(by_high, high));
      // Two continuations in a row are right only as the third or fourth
      // byte of a character: where a lead byte of three or four bytes stands
      // two or three back.
      const __m512i p2 = _mm512_loadu_si512(c - 2);
      const __m512i third_or_fourth = _mm512_and_si512(
          _mm512_or_si512(_mm512_subs_epu8(p2, three), _mm512_subs_epu8(p3, four)), high_bit);
      const __m512i wrong = _mm512_xor_si512(faults, third_or_fourth);
      within = _mm512_test_epi8_mask(wrong, wrong) |
               // C2 80 to C2 9F: the C1 controls.
               _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(p1, c2), cur, c1_end);
      return false;
    }
  };
};

template <int kSingles, int kPairs, int kBanks, bool kCommon = false>
Utf8Skipper::Walk MakeShape(const Utf8Spellings& spellings, void* storage) {
  using Ops = Avx512Ops<kSingles, kPairs, kBanks, kCommon>;
  MakeUtf8Vectors<Ops>(spellings, storage);
  return WalkUtf8<Ops>;
}

// The walk for `singles` single bytes (up to four), with pairs by compares
// (`pairs`, up to two) or else `banks` banks (up to two).
template <int kSingles>
Utf8Skipper::Walk MakeForSingles(int pairs, int banks, const Utf8Spellings& spellings,
                                 void* storage) {
  if (pairs == 1) return MakeShape<kSingles, 1, 0>(spellings, storage);
  if (pairs == 2) {
    // A letter, in either case and width; the common ones a walk of their own.
    if (kSingles == 2 && spellings.common_singles) {
      return MakeShape<kSingles, 2, 0, true>(spellings, storage);
    }
    return MakeShape<kSingles, 2, 0>(spellings, storage);
  }
  if (banks == 1) return MakeShape<kSingles, 0, 1>(spellings, storage);
  if (banks == 2) return MakeShape<kSingles, 0, 2>(spellings, storage);
  return MakeShape<kSingles, 0, 0>(spellings, storage);
}

}  // namespace

Utf8Skipper::Walk MakeUtf8Avx512Walk(const Utf8Spellings& spellings, void* storage) {
  static_assert(Utf8Spellings::kMaxSingles == 4 && Utf8Spellings::kBanks == 2,
                "a walk for every shape");
  if (!HaveAvx512()) return nullptr;
  // As MakeUtf8Vectors takes them: pairs by compares where there are two or
  // fewer, by banks where there are more.
  const int pairs = spellings.pair_count <= 2 ? spellings.pair_count : 0;
  const int banks = pairs == 0 && spellings.pair_count > 2 ? spellings.bank_count : 0;
  switch (spellings.single_count) {
    case 0:
      return MakeForSingles<0>(pairs, banks, spellings, storage);
    case 1:
      return MakeForSingles<1>(pairs, banks, spellings, storage);
    case 2:
      return MakeForSingles<2>(pairs, banks, spellings, storage);
    case 3:
      return MakeForSingles<3>(pairs, banks, spellings, storage);
    default:
      return MakeForSingles<4>(pairs, banks, spellings, storage);
  }
}

}  // namespace kotosagu
