// What every walk of the UTF-8 skipper shares: the spellings as its vectors
// hold them, made once a pattern in the skipper's storage, and the loop over
// chunks that stops where a byte may matter. Each walk's file instantiates
// them with its own vector operations, compiled with its own flags:
//   Ops::Vector, Ops::Mask (a bit a byte) and Ops::kChunk (bytes a vector);
//   Ops::Set(b), a vector of the byte b; Ops::Load(p), kChunk bytes at p;
//   Ops::Checks(vectors, binary), made once a walk, with
//   Checks::Examine(c, look_for_ascii, line_feeds, starts, alone, within),
//     which returns whether it was asked to look for a chunk of nothing but
//     ASCII and found one, and gives the bits of the chunk at c that are
//     line feeds; that may spell the first unit, a
//     single byte or the last of a longer character; that judge the text
//     binary and are a character alone; and that may judge it binary or not
//     be valid within a character that starts at most three bytes before
//     them. Once the text is `binary`, only the spellings are looked for.
#ifndef KOTOSAGU_TEXT_SKIP_UTF8_WALK_H_
#define KOTOSAGU_TEXT_SKIP_UTF8_WALK_H_

#include <cstddef>
#include <new>

#include "text/line_number.h"
#include "text/skip/utf8_faults.h"
#include "text/skip/utf8_skip_ends.h"
#include "text/skip/utf8_skipper.h"

namespace kotosagu {

template <typename Ops>
struct Utf8Vectors {
  using Vector = typename Ops::Vector;
  bool any_follows;
  bool any_follows_after;
  // The spellings of the second unit and of the third (Utf8Spellings), as
  // a byte x is one where x | fold is key: up to two bytes, a letter in
  // either case; none as the key of a space, which the walks take as no
  // unit in any case.
  Vector follow_key, follow_fold, after_key, after_fold;
  int single_count;
  Vector singles[Utf8Spellings::kMaxSingles];
  // Two singles that are x and x with one bit more, as above, where
  // `fold_singles`.
  bool fold_singles;
  Vector single_key, single_fold;
  // Up to two pairs by a compare each; more by their nibble tables.
  int pair_count;
  Vector firsts[2], lasts[2];
  int bank_count;
  Vector banks[Utf8Spellings::kBanks][4];
  // The fault tables (text/skip/utf8_faults.h).
  Vector by_high_before, by_low_before, by_high;
};

// Makes `key` and `fold` for the `count` bytes at `bytes` (up to two, x and
// x with one bit more), as Utf8Vectors holds them; returns whether they are
// such bytes, and otherwise makes them those of none.
template <typename Ops>
bool MakeFoldedSet(int count, const unsigned char* bytes, typename Ops::Vector& key,
                   typename Ops::Vector& fold) {
  const unsigned char a = count > 0 ? bytes[0] : 0x20, b = count > 1 ? bytes[1] : a;
  const unsigned diff = a ^ b;
  const bool folds = count <= 2 && (diff & (diff - 1)) == 0;
  key = Ops::Set(folds ? a | b : 0x20);
  fold = Ops::Set(folds ? static_cast<int>(diff) : 0);
  return folds;
}

// Makes the vectors for `spellings` in `storage` (Utf8Skipper::kStorage
// bytes, aligned).
template <typename Ops>
void MakeUtf8Vectors(const Utf8Spellings& spellings, void* storage) {
  using Vectors = Utf8Vectors<Ops>;
  static_assert(sizeof(Vectors) <= Utf8Skipper::kStorage, "the vectors fit the storage");
  static_assert(alignof(Vectors) <= Utf8Skipper::kStorageAlignment, "and its alignment");
  Vectors* s = new (storage) Vectors;
  s->any_follows = spellings.any_follows;
  s->any_follows_after = spellings.any_follows_after;
  MakeFoldedSet<Ops>(spellings.follow_count, spellings.follows, s->follow_key, s->follow_fold);
  MakeFoldedSet<Ops>(spellings.follow_after_count, spellings.follows_after, s->after_key,
                     s->after_fold);
  s->single_count = spellings.single_count;
  for (int i = 0; i < s->single_count; ++i) s->singles[i] = Ops::Set(spellings.singles[i]);
  s->fold_singles = spellings.single_count == 2 &&
                    MakeFoldedSet<Ops>(2, spellings.singles, s->single_key, s->single_fold);
  s->pair_count = spellings.pair_count <= 2 ? spellings.pair_count : 0;
  for (int i = 0; i < s->pair_count; ++i) {
    s->firsts[i] = Ops::Set(spellings.pairs[i][0]);
    s->lasts[i] = Ops::Set(spellings.pairs[i][1]);
  }
  s->bank_count = s->pair_count == 0 ? spellings.bank_count : 0;
  for (int i = 0; i < s->bank_count; ++i) {
    for (int t = 0; t < 4; ++t) s->banks[i][t] = Ops::Load(spellings.banks[i][t]);
  }
  s->by_high_before = Ops::Load(utf8_faults::kByHighBefore.bytes);
  s->by_low_before = Ops::Load(utf8_faults::kByLowBefore.bytes);
  s->by_high = Ops::Load(utf8_faults::kByHigh.bytes);
}

// The walk, as Utf8Skipper::Skip describes it. Where a character may spell
// the first unit, the match is followed (Utf8Skipper::PassOver) and the walk
// goes on from where the matcher would start afresh, as long as that stays
// within the bytes the walk examines.
template <typename Ops>
const unsigned char* WalkUtf8(const Utf8Skipper& skipper, const unsigned char* p,
                              const unsigned char* end, LineNumber& line_no) {
  using Mask = typename Ops::Mask;
  constexpr std::size_t kChunk = Ops::kChunk;
  // Once the text is judged binary, only the spellings matter.
  const bool binary = line_no == 0;
  const typename Ops::Checks checks{*static_cast<const Utf8Vectors<Ops>*>(skipper.storage()),
                                    binary};
  LineNumber lines = line_no;
  // Every byte before this has been examined by the time the walk ends.
  const unsigned char* const examined = end - kChunk;
  const unsigned char* afresh = p;
  const unsigned char* c = p;
  // Whether a chunk is all ASCII, and so needs no more looks, is asked after
  // such a chunk and at every eighth in other text, where the question
  // mostly costs more than its answer saves.
  bool in_ascii = true;
  unsigned chunks = 0;
  while (static_cast<std::size_t>(end - c) > kChunk) {
    Mask line_feeds, starts, alone, within;
    in_ascii =
        checks.Examine(c, in_ascii || (++chunks & 7) == 0, line_feeds, starts, alone, within);
    if ((starts | alone | within) != 0) {
      // A byte that is a character alone starts it; the character of any
      // other byte that must be decoded starts at most three bytes before it.
      const unsigned char* must = end;
      if (within != 0) {
        const unsigned char* at = c + __builtin_ctzll(within);
        must = CharacterStart(at - 3 < p ? p : at - 3, p);
      }
      if (alone != 0 && c + __builtin_ctzll(alone) < must) must = c + __builtin_ctzll(alone);
      const unsigned char* stop = nullptr;
      for (; starts != 0; starts &= starts - 1) {
        const unsigned char* last = c + __builtin_ctzll(starts);
        const unsigned char* at = CharacterStart(last, p);
        if (at < afresh) continue;
        if (at >= must) break;
        if (EndsBeforeSecondUnit(skipper.spellings(), last, examined)) continue;
        afresh = skipper.PassOver(at, examined, binary);
        if (afresh == at) {
          stop = at;
          break;
        }
      }
      // What a match followed passed over was valid and judged nothing
      // binary: what must be decoded lies after where it ends.
      if (stop == nullptr && must != end) stop = must < afresh ? afresh : must;
      if (stop != nullptr) {
        if (lines != 0) {
          if (stop < c) {
            // Back in the chunk before, whose line feeds were counted.
            for (const unsigned char* q = stop; q < c; ++q) lines -= *q == 0x0A;
          } else if (stop - c < static_cast<std::ptrdiff_t>(kChunk)) {
            lines += __builtin_popcountll(line_feeds & ((Mask{1} << (stop - c)) - 1));
          } else {
            lines += __builtin_popcountll(line_feeds);
            for (const unsigned char* q = c + kChunk; q < stop; ++q) lines += *q == 0x0A;
          }
        }
        line_no = lines;
        return stop;
      }
    }
    if (lines != 0) lines += __builtin_popcountll(line_feeds);
    c += kChunk;
  }
  line_no = lines;
  const unsigned char* stop = WalkStop(c, p);
  return stop < afresh ? afresh : stop;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_UTF8_WALK_H_
