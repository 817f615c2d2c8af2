// The masks of a chunk from vector operations, shaped by the spellings of
// the pattern's first unit, and the walk made with them; for the vector
// walks' files, each compiling it for its own instruction set, so
// everything here has internal linkage.
#ifndef KOTOSAGU_TEXT_SKIP_VECTOR_MASKS_H_
#define KOTOSAGU_TEXT_SKIP_VECTOR_MASKS_H_

#include <new>
#include <type_traits>

#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/skip_chunks.h"
#include "text/skip/unit_spellings.h"

namespace kotosagu {
namespace {

// The masks of a chunk from vector operations `Ops`: a vector type V of
// Ops::kBytes bytes (32 or 64) and the type M of its compares, with Load,
// Splat, Equal, Or, And, Mask (the compare as bits) and Popcount, and
// Classes and Follows on an Ops object made from the spellings. The masks
// are for a first unit with `kSingles` single-byte spellings and `kLeads`
// lead bytes of double-byte ones with up to `kSeconds` second bytes each;
// the second unit's spellings, looked at far less often, are counted at run
// time. The spellings' bytes are splat once, when the masks are made, and a
// lead's second bytes padded to the most there are by repeating the first.
template <typename Ops, int kSingles, int kLeads, int kSeconds>
class VectorMasks {
 public:
  using V = typename Ops::V;
  using M = typename Ops::M;
  static constexpr unsigned kParts = Cp932Skipper::kChunk / Ops::kBytes;

  explicit VectorMasks(const FirstUnitSpellings& s)
      : ops_(s),
        any_follows_(s.any_follows),
        follow_singles_(kSingles > 0 && !s.any_follows && s.singles[0] < 0x80),
        any_follows_second_(s.second.any_follows),
        second_is_first_(s.second_is_first),
        second_singles_(s.second.single_count),
        second_leads_(s.second.lead_count) {
    // Two single-byte spellings are a letter in both cases, which differ
    // only in bit 5; the byte with that bit set stands for both.
    if (kSingles > 0) single_ = Ops::Splat(kSingles == 2 ? s.singles[0] | 0x20 : s.singles[0]);
    for (int g = 0; g < kLeads; ++g) {
      leads_[g] = Ops::Splat(s.leads[g]);
      for (int i = 0; i < kSeconds; ++i) {
        seconds_[g][i] = Ops::Splat(s.seconds[g][i < s.second_count[g] ? i : 0]);
      }
    }
    const UnitSpellings& t = s.second;
    if (second_singles_ > 0) {
      second_single_ = Ops::Splat(second_singles_ == 2 ? t.singles[0] | 0x20 : t.singles[0]);
    }
    for (int g = 0; g < second_leads_; ++g) {
      second_lead_[g] = Ops::Splat(t.leads[g]);
      // The ideographic space shares its lead byte with other characters.
      second_lead_not_space_[g] = t.leads[g] != 0x81;
      for (int i = 0; i < 3; ++i) {
        second_seconds_[g][i] = Ops::Splat(t.seconds[g][i < t.second_count[g] ? i : 0]);
      }
    }
  }

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = Part<kBinaryChecks>(chunk);
    for (unsigned k = 1; k < kParts; ++k) {
      ChunkMasks part = Part<kBinaryChecks>(chunk + k * Ops::kBytes);
      unsigned shift = k * Ops::kBytes;
      m.singles |= part.singles << shift;
      m.pairs |= part.pairs << shift;
      m.binary |= part.binary << shift;
      m.line_feeds |= part.line_feeds << shift;
      m.leads |= part.leads << shift;
    }
    return m;
  }

  static int Popcount(Mask64 x) { return Ops::Popcount(x); }

  // The spellings of the first unit among `singles` and `pairs` after which
  // the text may go on with a match, as far as the two bytes after the
  // unit after it tell: see GoesOn.
  Mask64 Starts(const unsigned char* chunk, Mask64 singles, Mask64 pairs) const {
    if (any_follows_) return singles | pairs;
    // First only whether the byte after the unit may follow it, which most
    // spellings in text fail.
    if (singles != 0 && !follow_singles_) singles &= Follows(chunk + 1);
    if (pairs != 0) pairs &= Follows(chunk + 2);
    Mask64 starts = 0;
    if (singles != 0) starts |= singles & GoesOn(chunk + 1);
    if (pairs != 0) starts |= pairs & GoesOn(chunk + 2);
    return starts;
  }

 private:
  // Bit i: byte i of `at` may follow the first unit in a match.
  Mask64 Follows(const unsigned char* at) const {
    Mask64 follows = 0;
    for (unsigned k = 0; k < kParts; ++k) {
      follows |= Mask64{ops_.Follows(Ops::Load(at + k * Ops::kBytes))} << (k * Ops::kBytes);
    }
    return follows;
  }

  // Bit i: the text from byte i of `at`, right after a spelling of the first
  // unit, may go on with a match. It may where the unit there spells the
  // second unit and the byte after it may follow that; where a byte that
  // forms no unit (a space, say) is followed by a byte that may follow the
  // first unit; and where the byte there may follow the first unit but
  // begins no spelling of the second (0x81, which the ideographic space
  // begins, or a rarer byte that forms no unit). Where a spelling of the
  // second unit is not followed so, the step would start afresh after it;
  // the walk looks at the spellings of the first unit after this one, so
  // this holds only where the second unit is not the first again, with
  // spellings of its own. Reads 66 bytes from `at`.
  Mask64 GoesOn(const unsigned char* at) const {
    Mask64 goes_on = 0;
    for (unsigned k = 0; k < kParts; ++k) {
      const unsigned char* part = at + k * Ops::kBytes;
      const V v = Ops::Load(part), next = Ops::Load(part + 1);
      Mask64 follows = ops_.Follows(v), follows_next = ops_.Follows(next);
      Mask64 no_unit = Ops::Mask(Ops::NotAbove(v, space_));
      Mask64 second = 0, second_leads = 0, second_pairs = 0;
      if (second_singles_ > 0) {
        second =
            Ops::Mask(Ops::Equal(second_singles_ == 2 ? Ops::Or(v, case_bit_) : v, second_single_));
      }
      for (int g = 0; g < second_leads_; ++g) {
        M lead = Ops::Equal(v, second_lead_[g]);
        M seconds = Ops::Equal(next, second_seconds_[g][0]);
        for (int i = 1; i < 3; ++i)
          seconds = Ops::Or(seconds, Ops::Equal(next, second_seconds_[g][i]));
        second_pairs |= Ops::Mask(Ops::And(lead, seconds));
        if (second_lead_not_space_[g]) second_leads |= Ops::Mask(lead);
      }
      Mask64 after_second = ~Mask64{0}, after_second_pair = ~Mask64{0};
      if (!any_follows_second_ && !second_is_first_) {
        after_second = ops_.FollowsSecond(next);
        after_second_pair = ops_.FollowsSecond(Ops::Load(part + 2));
      }
      Mask64 part_goes_on = (second & after_second) | (second_pairs & after_second_pair) |
                            (no_unit & follows_next) |
                            (follows & ~second & ~second_leads & ~no_unit);
      goes_on |= (part_goes_on & kPartBits) << (k * Ops::kBytes);
    }
    return goes_on;
  }

  // The masks of one vector's worth of the chunk, in the low bits; the
  // single-byte spellings that text is full of (ASCII ones) only where the
  // byte after them may follow the unit, so that fewer chunks need Starts.
  template <bool kBinaryChecks>
  ChunkMasks Part(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0, 0, 0};
    const V v = Ops::Load(chunk);
    const V next = Ops::Load(chunk + 1);
    if (kSingles > 0) {
      M singles = Singles(v);
      if (follow_singles_) singles = Ops::AndNot(ops_.CannotFollow(next), singles);
      m.singles = Ops::Mask(singles);
    }
    if (kLeads > 0) {
      M pairs = Ops::And(Ops::Equal(v, leads_[0]), Seconds(next, 0));
      for (int g = 1; g < kLeads; ++g) {
        pairs = Ops::Or(pairs, Ops::And(Ops::Equal(v, leads_[g]), Seconds(next, g)));
      }
      m.pairs = Ops::Mask(pairs);
    }
    ops_.template Classes<kBinaryChecks>(v, &m);
    return m;
  }

  M Singles(V v) const { return Ops::Equal(kSingles == 2 ? Ops::Or(v, case_bit_) : v, single_); }

  M Seconds(V next, int g) const {
    M seconds = Ops::Equal(next, seconds_[g][0]);
    for (int i = 1; i < kSeconds; ++i) seconds = Ops::Or(seconds, Ops::Equal(next, seconds_[g][i]));
    return seconds;
  }

  // The bits of one vector's worth.
  static constexpr Mask64 kPartBits =
      Ops::kBytes == 64 ? ~Mask64{0} : (Mask64{1} << Ops::kBytes) - 1;

  Ops ops_;
  V case_bit_ = Ops::Splat(0x20);
  V space_ = Ops::Splat(0x20);
  // The first unit.
  bool any_follows_;
  bool follow_singles_;
  V single_;
  V leads_[kLeads > 0 ? kLeads : 1];
  V seconds_[kLeads > 0 ? kLeads : 1][kSeconds];
  // The second unit.
  bool any_follows_second_;
  bool second_is_first_;
  int second_singles_;
  int second_leads_;
  bool second_lead_not_space_[2] = {};
  V second_single_;
  V second_lead_[2];
  V second_seconds_[2][3];
};

// Makes, in `storage`, the masks for the shape of the first unit spelled as
// `s`, and returns the walk that uses them.
template <typename Ops>
Cp932Skipper::Walk MakeVectorWalk(const FirstUnitSpellings& s, void* storage) {
  auto make = [&](auto* type) -> Cp932Skipper::Walk {
    using Masks = std::remove_pointer_t<decltype(type)>;
    static_assert(sizeof(Masks) <= Cp932Skipper::kWalkStorage, "the skipper's storage holds it");
    static_assert(alignof(Masks) <= Cp932Skipper::kWalkAlignment, "and is aligned for it");
    static_assert(std::is_trivially_destructible_v<Masks>, "and never destroys it");
    new (storage) Masks(s);
    return &RunWalk<Masks>;
  };
  // A double-byte first unit is one lead and one second byte; a single-byte
  // one has up to two of each, and up to three second bytes to a lead.
  if (s.single_count == 0) {
    if (s.lead_count == 0) return make(static_cast<VectorMasks<Ops, 0, 0, 1>*>(nullptr));
    return make(static_cast<VectorMasks<Ops, 0, 1, 1>*>(nullptr));
  }
  int seconds = s.second_count[0] > s.second_count[1] ? s.second_count[0] : s.second_count[1];
  // The masks for `kSingles` single bytes and `kLeads` leads, with as many
  // second bytes to a lead as the spellings have.
  auto shaped = [&](auto singles, auto leads) -> Cp932Skipper::Walk {
    constexpr int kSingles = decltype(singles)::value, kLeads = decltype(leads)::value;
    if (kLeads == 0 || seconds <= 1) {
      return make(static_cast<VectorMasks<Ops, kSingles, kLeads, 1>*>(nullptr));
    }
    if (seconds == 2) return make(static_cast<VectorMasks<Ops, kSingles, kLeads, 2>*>(nullptr));
    return make(static_cast<VectorMasks<Ops, kSingles, kLeads, 3>*>(nullptr));
  };
  using One = std::integral_constant<int, 1>;
  using Two = std::integral_constant<int, 2>;
  if (s.single_count == 1) {
    if (s.lead_count == 0) return shaped(One(), std::integral_constant<int, 0>());
    return s.lead_count == 1 ? shaped(One(), One()) : shaped(One(), Two());
  }
  if (s.lead_count == 0) return shaped(Two(), std::integral_constant<int, 0>());
  return s.lead_count == 1 ? shaped(Two(), One()) : shaped(Two(), Two());
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_VECTOR_MASKS_H_
