// The walk over chunks shared by every way of skipping; included by the
// skipper's implementation files only. Each file compiles it for its own
// instruction set, so everything here has internal linkage.
#ifndef KOTOSAGU_TEXT_SKIP_CHUNKS_H_
#define KOTOSAGU_TEXT_SKIP_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "text/start_skipper.h"

namespace kotosagu {
namespace {

// Bit i of each mask stands for byte i of a chunk.
using Mask64 = std::uint64_t;
struct ChunkMasks {
  Mask64 singles;     // a single-byte spelling of the first unit
  Mask64 pairs;       // a double-byte spelling of it, with the byte after
  Mask64 binary;      // may judge the text binary
  Mask64 line_feeds;  // 0x0A
  Mask64 leads;       // lead-class bytes (lead bytes, or second bytes in that range)
};

// Bytes that may judge the text binary, taken a little wide so that vector
// compares find them cheaply: the control bytes other than 0x09 to 0x0D,
// and 0x7F, 0x80, 0xA0 and 0xFD to 0xFF.
constexpr bool MayBeBinary(unsigned char b) {
  return (b <= 0x1F && !(b >= 0x09 && b <= 0x0D)) || b == 0x7F || b == 0x80 || b == 0xA0 ||
         b >= 0xFD;
}

// The bytes that judge the text binary where they are no second byte: those
// of MayBeBinary but 0x05, 0x07, 0x08 and 0x1B.
constexpr bool JudgesBinary(unsigned char b) {
  return MayBeBinary(b) && b != 0x05 && b != 0x07 && b != 0x08 && b != 0x1B;
}

// The second bytes of a chunk (bit i for byte i) and whether the byte after
// the chunk is one, given the chunk's lead-class bytes and whether its first
// byte is a second byte. A lead byte can stand only where no second byte
// does, so a run of lead-class bytes that follows any other byte begins with
// a lead byte and alternates from there; the runs that begin at an even
// place are found by letting a carry run through each of them.
struct SecondBytes {
  Mask64 mask;
  bool next;
};

inline SecondBytes FindSecondBytes(Mask64 leads, bool first_is_second) {
  constexpr Mask64 kEven = 0x5555555555555555u;
  Mask64 starts_free = leads & ~Mask64{first_is_second};
  Mask64 run_starts = starts_free & ~(starts_free << 1);
  // A carry out of the top bit only leaves the last run, cleared as it
  // should be.
  Mask64 even_runs = starts_free & ~(starts_free + (run_starts & kEven));
  Mask64 lead_bytes = (even_runs & kEven) | (starts_free & ~even_runs & ~kEven);
  return {(lead_bytes << 1) | Mask64{first_is_second}, (lead_bytes >> 63) != 0};
}

// Whether the last byte of a chunk is a lead byte (so that the byte after
// the chunk is a second byte), from the run of lead-class bytes that ends
// the chunk: odd in length, or, filling the whole chunk, with a first byte
// that is a second byte.
inline bool LastIsLead(Mask64 leads, bool first_is_second) {
  if (~leads == 0) return first_is_second;
  return (__builtin_clzll(~leads) & 1) != 0;
}

// Counts bits without the processor's instruction, which the baseline
// instruction set lacks.
inline int PortablePopcount(Mask64 x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56);
}

// Counts into `lines` the line feeds in [p, to) that are no second bytes,
// as the per-byte step would, given whether the byte at `p` is one; or sets
// `binary` where a byte there judges the text binary. Reads no further than
// `end`, with `masks.Get` giving each chunk's masks.
template <typename Masks>
void CountLines(const unsigned char* p, const unsigned char* to, const unsigned char* end,
                bool first_is_second, LineNumber& lines, bool& binary, const Masks& masks) {
  constexpr std::ptrdiff_t kChunk = StartSkipper::kChunk;
  bool second = first_is_second;
  for (; to - p >= kChunk && end - p >= kChunk + 1 && !binary; p += kChunk) {
    ChunkMasks m = masks.template Get<true>(p);
    SecondBytes s = FindSecondBytes(m.leads, second);
    for (Mask64 b = m.binary & ~s.mask; b != 0; b &= b - 1) {
      binary |= JudgesBinary(p[__builtin_ctzll(b)]);
    }
    lines += masks.Popcount(m.line_feeds & ~s.mask);
    second = s.next;
  }
  for (; p < to && !binary; ++p) {
    if (second) {
      second = false;
    } else if (IsLeadByte(*p)) {
      second = true;
    } else if (*p == 0x0A) {
      ++lines;
    } else {
      binary = JudgesBinary(*p);
    }
  }
}

// Walks whole chunks from `p` with `masks.Get(chunk)` giving each chunk's
// masks and `masks.Popcount` counting bits; see StartSkipper::Skip. A
// spelling of the first unit is followed through the units after it
// (StartSkipper::PassOver), and the walk goes on from where the per-byte
// step would start afresh; it stops only where the pattern may be
// completed.
template <bool kBinaryChecks, typename Masks>
inline __attribute__((always_inline)) const unsigned char* SkipChunks(
    const StartSkipper& skipper, const unsigned char* p, const unsigned char* end,
    LineNumber& line_no, bool& pending, const Masks& masks) {
  const auto popcount = [&masks](Mask64 x) { return masks.Popcount(x); };
  constexpr std::size_t kChunk = StartSkipper::kChunk;
  bool first_is_second = false;
  LineNumber lines = 0;
  bool binary = false;
  pending = false;
  if (end - p < static_cast<std::ptrdiff_t>(kChunk + StartSkipper::kLookahead)) return p;
  const unsigned char* const last = end - (kChunk + StartSkipper::kLookahead);
  while (p <= last) {
    ChunkMasks m;
    Mask64 starts, binaries;
    for (;;) {
      // The common case, with no call out of this loop: nothing to follow,
      // no byte that may judge the text binary, and no line feed that may
      // be a second byte.
      m = masks.template Get<kBinaryChecks>(p);
      starts = 0;
      if ((m.singles | m.pairs) != 0) {
        // A spelling of the first unit matters only when the byte after it
        // may go on with a match.
        Mask64 follows = masks.Follows(p);
        Mask64 after_pair =
            (follows >> 1) | (skipper.MayFollow(p[kChunk + 1]) ? Mask64{1} << 63 : 0);
        starts = (m.singles & follows) | (m.pairs & after_pair);
      }
      binaries = kBinaryChecks ? m.binary : 0;
      if ((starts | binaries | (m.line_feeds & ((m.leads << 1) | first_is_second))) != 0) break;
      if (kBinaryChecks) lines += popcount(m.line_feeds);
      first_is_second = LastIsLead(m.leads, first_is_second);
      p += kChunk;
      if (p > last) break;
    }
    if (p > last) break;
    SecondBytes seconds = FindSecondBytes(m.leads, first_is_second);
    // Spellings, binary bytes and line feeds that are second bytes are none.
    starts &= ~seconds.mask;
    binaries &= ~seconds.mask;
    Mask64 line_feeds = m.line_feeds & ~seconds.mask;
    // Where the per-byte step would start afresh after the spellings
    // followed so far; the spellings before it are passed over with them.
    const unsigned char* afresh = p;
    const unsigned char* stop = nullptr;
    for (; starts != 0; starts &= starts - 1) {
      const unsigned char* at = p + __builtin_ctzll(starts);
      if (at < afresh) continue;
      afresh = skipper.PassOver(at, end);
      if (afresh == at) {
        stop = at;
        break;
      }
      if (afresh >= p + kChunk) break;
    }
    if (kBinaryChecks && !binary) {
      Mask64 before = stop == nullptr ? ~Mask64{0} : (Mask64{1} << (stop - p)) - 1;
      for (Mask64 b = binaries & before; b != 0; b &= b - 1) {
        binary |= JudgesBinary(p[__builtin_ctzll(b)]);
      }
      lines += popcount(line_feeds & before);
    }
    if (stop != nullptr) {
      p = stop;
      first_is_second = false;
      break;
    }
    p += kChunk;
    first_is_second = seconds.next;
    if (afresh > p) {
      // The units followed go on past the chunk.
      if (kBinaryChecks && !binary) {
        CountLines(p, afresh, end, first_is_second, lines, binary, masks);
      }
      p = afresh;
      first_is_second = false;
    }
  }
  if (kBinaryChecks) line_no = binary ? 0 : line_no + lines;
  pending = first_is_second;
  return p;
}

// The masks of a chunk from vector operations `Ops`: a vector type V of
// Ops::kBytes bytes (32 or 64) and the type M of its compares, with Load,
// Splat, Equal, Or, And, Mask (the compare as bits) and Popcount, and
// Classes and Follows on an Ops object made from the spellings. The masks
// are for a first unit with `kSingles` single-byte spellings and `kLeads`
// lead bytes of double-byte ones with up to `kSeconds` second bytes each.
// The spellings' bytes are splat once, when the masks are made, and a lead's
// second bytes padded to `kSeconds` by repeating the first.
template <typename Ops, int kSingles, int kLeads, int kSeconds>
class VectorMasks {
 public:
  using V = typename Ops::V;
  using M = typename Ops::M;
  static constexpr unsigned kParts = StartSkipper::kChunk / Ops::kBytes;

  explicit VectorMasks(const FirstUnitSpellings& s) : ops_(s), any_follows_(s.any_follows) {
    // Two single-byte spellings are a letter in both cases, which differ
    // only in bit 5; the byte with that bit set stands for both.
    if (kSingles > 0) single_ = Ops::Splat(kSingles == 2 ? s.singles[0] | 0x20 : s.singles[0]);
    for (int g = 0; g < kLeads; ++g) {
      leads_[g] = Ops::Splat(s.leads[g]);
      for (int i = 0; i < kSeconds; ++i) {
        seconds_[g][i] = Ops::Splat(s.seconds[g][i < s.second_count[g] ? i : 0]);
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

  // Bit i: byte i + 1 may follow the first unit in a match.
  Mask64 Follows(const unsigned char* chunk) const {
    if (any_follows_) return ~Mask64{0};
    Mask64 follows = ops_.Follows(Ops::Load(chunk + 1));
    for (unsigned k = 1; k < kParts; ++k) {
      follows |= Mask64{ops_.Follows(Ops::Load(chunk + k * Ops::kBytes + 1))} << (k * Ops::kBytes);
    }
    return follows;
  }

 private:
  // The masks of one vector's worth of the chunk, in the low bits.
  template <bool kBinaryChecks>
  ChunkMasks Part(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0, 0, 0};
    const V v = Ops::Load(chunk);
    if (kSingles > 0) m.singles = Ops::Mask(Singles(v));
    if (kLeads > 0) {
      const V next = Ops::Load(chunk + 1);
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

  Ops ops_;
  bool any_follows_;
  V single_;
  V case_bit_ = Ops::Splat(0x20);
  V leads_[kLeads > 0 ? kLeads : 1];
  V seconds_[kLeads > 0 ? kLeads : 1][kSeconds];
};

// Runs SkipChunks with masks of type `Masks` made earlier in `storage`.
template <typename Masks>
const unsigned char* RunWalk(const StartSkipper& skipper, const void* storage,
                             const unsigned char* p, const unsigned char* end, LineNumber& line_no,
                             bool& pending) {
  const Masks& masks = *static_cast<const Masks*>(storage);
  return line_no != 0 ? SkipChunks<true>(skipper, p, end, line_no, pending, masks)
                      : SkipChunks<false>(skipper, p, end, line_no, pending, masks);
}

// Makes, in `storage`, the masks for the shape of the first unit spelled as
// `s`, and returns the walk that uses them.
template <typename Ops>
StartSkipper::Walk MakeVectorWalk(const FirstUnitSpellings& s, void* storage) {
  auto make = [&](auto* type) -> StartSkipper::Walk {
    using Masks = std::remove_pointer_t<decltype(type)>;
    static_assert(sizeof(Masks) <= StartSkipper::kWalkStorage, "the skipper's storage holds it");
    static_assert(alignof(Masks) <= StartSkipper::kWalkAlignment, "and is aligned for it");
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
  auto shaped = [&](auto singles, auto leads) -> StartSkipper::Walk {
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

#endif  // KOTOSAGU_TEXT_SKIP_CHUNKS_H_
