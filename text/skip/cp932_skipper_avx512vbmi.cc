// The skipper's walk with 64-byte vectors and byte permutes: each byte of a
// chunk is looked up whole in 256-entry tables made from the byte classes
// and the spellings, one with what the byte is and one with what it answers
// as the byte after another (and, for spellings that text is full of, one
// for the byte after that), so that one AND gives the spellings of the
// first unit that the bytes after them do not rule out. The masks are
// worked on in general registers, which also rule out the bytes that may
// judge the text binary, and the line feeds that may be second bytes, where
// the lead-class bytes before them show that they cannot be. The build
// compiles this file for AVX-512 (F, BW and VBMI) and BMI1 on x86-64; it runs
// only where the processor has them.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "text/byte_classes.h"
#include "text/skip/avx512_vectors.h"
#include "text/skip/chunk_masks.h"
#include "text/skip/cp932_skipper.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/skip_chunks.h"
#include "text/skip/unit_spellings.h"
#include "text/skip/vector_masks.h"

namespace kotosagu {
namespace {

// The bits of the tables. A byte's own entry tells whether it is a
// single-byte spelling of the first unit (on three bits, one for each way
// the text after it may go on: see VectorMasks::GoesOn), the lead byte of
// its first or second group of double-byte spellings, a byte that judges
// the text binary, a lead-class byte or a line feed. The entry of the byte
// after it tells which way the text may go on from there, or that the byte
// is a second byte of either group; the entry of the byte after that tells
// whether it may follow the unit before, as each way needs. The bits of the
// three entries line up, so that their AND holds the spellings that the two
// bytes after them do not rule out.
constexpr unsigned char kGoesOnSecond = 0x01;  // a single-byte spelling of the second unit
constexpr unsigned char kGoesOnGap = 0x02;     // a byte of 0x20 or below, forming no unit
constexpr unsigned char kGoesOnOther = 0x04;   // any other byte that may follow the first unit
constexpr unsigned char kSingle = kGoesOnSecond | kGoesOnGap | kGoesOnOther;
constexpr unsigned char kFirstLead = 0x08;
constexpr unsigned char kSecondLead = 0x10;
constexpr unsigned char kPair = kFirstLead | kSecondLead;
constexpr unsigned char kBinary = 0x20;
constexpr unsigned char kLead = 0x40;
constexpr unsigned char kLineFeed = 0x80;
// In the third table only: the byte may follow the first unit, and the
// second.
constexpr unsigned char kFollowsFirst = 0x20;
constexpr unsigned char kFollowsSecond = 0x40;

// A 256-entry table as four vectors of 64 entries.
struct ByteTable {
  __m512i part[4];
};

// Each byte of `v` looked up in `t`: the low seven bits pick an entry of
// either half, the top bit the half.
inline __m512i LookUp(const ByteTable& t, __m512i v) {
  __m512i low = _mm512_permutex2var_epi8(t.part[0], v, t.part[1]);
  __m512i high = _mm512_permutex2var_epi8(t.part[2], v, t.part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// The three tables' entries for the spellings `s`, from the byte classes
// and the spellings' own sets.
struct TableEntries {
  unsigned char own[256];
  unsigned char next[256];
  unsigned char after_next[256];
};

// The entries are made on the heap: a local of their size is given, for
// vector loads, an alignment that a sanitizer's stack frame need not keep.
std::unique_ptr<TableEntries> MakeEntries(const FirstUnitSpellings& s) {
  const UnitSpellings& t = s.second;
  // Where the second unit is the first again, or may be followed by any
  // byte, the walk does not look past its spelling.
  const bool any_follows_second = t.any_follows || s.second_is_first;
  std::unique_ptr<TableEntries> e(new TableEntries{});
  for (unsigned b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    unsigned own = 0, next = 0, after_next = kGoesOnOther;
    if (s.is_single[b]) own |= kSingle;
    if (s.lead_count > 0 && c == s.leads[0]) own |= kFirstLead;
    if (s.lead_count > 1 && c == s.leads[1]) own |= kSecondLead;
    if (JudgesBinary(c)) own |= kBinary;
    if (IsLeadByte(c)) own |= kLead;
    if (byte_classes[c] == ByteClass::kLineFeed) own |= kLineFeed;

    bool second_lead = false;
    for (int g = 0; g < t.lead_count; ++g) second_lead |= c == t.leads[g];
    if (t.is_single[b]) {
      next |= kGoesOnSecond;
    } else if (c <= 0x20) {
      next |= kGoesOnGap;
    } else if (second_lead || s.may_follow[b]) {
      // A lead byte of the second unit, whose second byte is not looked at
      // here, or a byte that begins no spelling of it.
      next |= kGoesOnOther;
    }
    for (int g = 0; g < s.lead_count; ++g) {
      for (int i = 0; i < s.second_count[g]; ++i) {
        if (c == s.seconds[g][i]) next |= g == 0 ? kFirstLead : kSecondLead;
      }
    }

    if (any_follows_second || t.may_follow[b]) after_next |= kGoesOnSecond;
    if (s.may_follow[b]) after_next |= kGoesOnGap | kPair | kFollowsFirst;
    if (t.may_follow[b]) after_next |= kFollowsSecond;
    e->own[b] = static_cast<unsigned char>(own);
    e->next[b] = static_cast<unsigned char>(next);
    e->after_next[b] = static_cast<unsigned char>(after_next);
  }
  return e;
}

ByteTable MakeTable(const unsigned char (&entries)[256]) {
  ByteTable t;
  for (int k = 0; k < 4; ++k) t.part[k] = _mm512_loadu_si512(entries + 64 * k);
  return t;
}

// The vector operations that VectorMasks checks the text after a spelling
// with, the bytes that may follow a unit looked up in the third table.
struct Avx512VbmiOps : Avx512Vectors {
  explicit Avx512VbmiOps(const FirstUnitSpellings& s)
      : after_next_(MakeTable(MakeEntries(s)->after_next)) {}

  // Bit i: byte i may follow the first unit in a match; and the second.
  std::uint64_t Follows(V v) const { return Has(v, kFollowsFirst); }
  std::uint64_t FollowsSecond(V v) const { return Has(v, kFollowsSecond); }

 private:
  std::uint64_t Has(V v, unsigned char bit) const {
    return _mm512_test_epi8_mask(LookUp(after_next_, v), Splat(bit));
  }

  ByteTable after_next_;
};

// The masks of a chunk, with the spellings of the first unit found by
// `kLookUps` table lookups a byte: 1 for a unit that is a double-byte
// character, whose one second byte a compare finds, and 2 or 3 for one with
// single-byte spellings, whose bytes after them the tables of the byte after
// and of the one after that rule out. The third lookup pays where text is
// full of the unit and the byte after it (an ASCII letter), which would
// otherwise call Starts for many chunks.
template <int kLookUps>
class Avx512VbmiMasks {
 public:
  explicit Avx512VbmiMasks(const FirstUnitSpellings& s) : Avx512VbmiMasks(s, *MakeEntries(s)) {}

  // The spellings among the masks are those that the bytes looked up do not
  // rule out. A byte that may judge the text binary is left out where it is
  // surely a second byte, right after a byte that is surely a lead byte.
  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    const __m512i own = LookUp(own_, _mm512_loadu_si512(chunk));
    ChunkMasks m;
    if (kLookUps == 1) {
      m.singles = 0;
      m.pairs = _mm512_mask_cmpeq_epi8_mask(_mm512_test_epi8_mask(own, Splat(kFirstLead)),
                                            _mm512_loadu_si512(chunk + 1), second_);
    } else {
      const __m512i spellings = kLookUps == 2 ? Spellings2(own, chunk) : Spellings3(own, chunk);
      m.singles = _mm512_test_epi8_mask(spellings, Splat(kSingle));
      m.pairs = _mm512_test_epi8_mask(spellings, Splat(kPair));
    }
    m.binary = kBinaryChecks ? _mm512_test_epi8_mask(own, Splat(kBinary)) : 0;
    m.line_feeds = kBinaryChecks ? _mm512_test_epi8_mask(own, Splat(kLineFeed)) : 0;
    m.leads = _mm512_test_epi8_mask(own, Splat(kLead));
    // The compiler would work on these in mask registers, moving them to
    // and fro at some cycles each way; in general registers they stay.
    __asm__("" : "+r"(m.binary), "+r"(m.line_feeds), "+r"(m.leads));
    if (kBinaryChecks) m.binary &= ~(SurelyLeads(m.leads) << 1);
    return m;
  }

  // The bytes from a chunk's start that Get reads: with the third lookup,
  // the two bytes after the chunk.
  static constexpr std::ptrdiff_t kGetReads = Cp932Skipper::kChunk + (kLookUps == 3 ? 2 : 1);

  static int Popcount(Mask64 x) { return __builtin_popcountll(x); }

  // The line feeds of a chunk that may be second bytes, given whether its
  // first byte is one: those right after a lead-class byte, but for those
  // two bytes after a byte that is surely a lead byte, whose second byte
  // stands between.
  static Mask64 LineFeedsToCheck(const ChunkMasks& m, bool first_is_second) {
    return m.line_feeds & ((m.leads << 1) | first_is_second) & ~(SurelyLeads(m.leads) << 2);
  }

  // See VectorMasks::Starts; first, without a call, the spellings that the
  // two bytes after them do not rule out, where Get has not.
  Mask64 Starts(const unsigned char* chunk, Mask64 singles, Mask64 pairs) const {
    if (kLookUps < 3) {
      const __m512i spellings = Spellings3(LookUp(own_, _mm512_loadu_si512(chunk)), chunk);
      singles &= _mm512_test_epi8_mask(spellings, Splat(kSingle));
      pairs &= _mm512_test_epi8_mask(spellings, Splat(kPair));
      if ((singles | pairs) == 0) return 0;
    }
    return follows_.Starts(chunk, singles, pairs);
  }

 private:
  // The lead-class bytes of a chunk that are surely lead bytes: those after
  // a byte of another class, which leaves no lead byte waiting. (The
  // chunk's first byte may be a second byte.)
  static Mask64 SurelyLeads(Mask64 leads) { return leads & ~((leads << 1) | 1); }

  // The entries of the bytes of `chunk`, `own`, and of the byte after each,
  // ANDed; and with those of the byte after that.
  __m512i Spellings2(__m512i own, const unsigned char* chunk) const {
    return _mm512_and_si512(own, LookUp(next_, _mm512_loadu_si512(chunk + 1)));
  }
  __m512i Spellings3(__m512i own, const unsigned char* chunk) const {
    return _mm512_and_si512(Spellings2(own, chunk),
                            LookUp(after_next_, _mm512_loadu_si512(chunk + 2)));
  }

  Avx512VbmiMasks(const FirstUnitSpellings& s, const TableEntries& e)
      : own_(MakeTable(e.own)),
        next_(MakeTable(e.next)),
        after_next_(MakeTable(e.after_next)),
        second_(Splat(s.seconds[0][0])),
        follows_(s) {}

  static __m512i Splat(unsigned char b) { return _mm512_set1_epi8(static_cast<char>(b)); }

  ByteTable own_;
  ByteTable next_;
  ByteTable after_next_;
  __m512i second_;
  // The checks of the text after a spelling, by the masks that find no
  // spelling themselves: VectorMasks::Starts takes the spellings it is given
  // and depends on no shape.
  VectorMasks<Avx512VbmiOps, 0, 0, 1> follows_;
};

}  // namespace

Cp932Skipper::Walk MakeAvx512VbmiWalk(const FirstUnitSpellings& spellings, void* storage) {
  auto make = [&](auto* type) -> Cp932Skipper::Walk {
    using Masks = std::remove_pointer_t<decltype(type)>;
    static_assert(sizeof(Masks) <= Cp932Skipper::kWalkStorage, "the skipper's storage holds it");
    static_assert(alignof(Masks) <= Cp932Skipper::kWalkAlignment, "and is aligned for it");
    static_assert(std::is_trivially_destructible_v<Masks>, "and never destroys it");
    new (storage) Masks(spellings);
    return &RunWalk<Masks>;
  };
  // A unit that is a double-byte character has that one spelling alone.
  if (spellings.single_count == 0) return make(static_cast<Avx512VbmiMasks<1>*>(nullptr));
  if (spellings.singles[0] < 0x80) return make(static_cast<Avx512VbmiMasks<3>*>(nullptr));
  return make(static_cast<Avx512VbmiMasks<2>*>(nullptr));
}

}  // namespace kotosagu
