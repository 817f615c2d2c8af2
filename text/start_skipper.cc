#include "text/start_skipper.h"

#include "text/fold.h"
#include "text/skip_chunks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kotosagu {

// The AVX2 walk, compiled for that instruction set in its own file where the
// build has it, and found missing at run time where not.
StartSkipper::Walk MakeAvx2Walk(const FirstUnitSpellings& spellings, void* storage);
bool HaveAvx2();

namespace {

// Counts bits without the processor's instruction, which the baseline
// instruction set lacks.
inline int PortablePopcount(Mask64 x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56);
}

class PortableMasks {
 public:
  explicit PortableMasks(const StartSkipper& skipper) : skipper_(skipper) {}

  static int Popcount(Mask64 x) { return PortablePopcount(x); }

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0, 0, 0};
    for (unsigned i = 0; i < StartSkipper::kChunk; ++i) {
      unsigned char b = chunk[i];
      Mask64 bit = Mask64{1} << i;
      if (skipper_.IsSingleSpelling(b)) m.singles |= bit;
      if (skipper_.IsPairSpelling(b, chunk[i + 1])) m.pairs |= bit;
      if (kBinaryChecks && MayBeBinary(b)) m.binary |= bit;
      if (b == 0x0A) m.line_feeds |= bit;
      if (IsLeadByte(b)) m.leads |= bit;
    }
    return m;
  }

  Mask64 Follows(const unsigned char* chunk) const {
    Mask64 follows = 0;
    for (unsigned i = 0; i < StartSkipper::kChunk; ++i) {
      if (skipper_.MayFollow(chunk[i + 1])) follows |= Mask64{1} << i;
    }
    return follows;
  }

 private:
  const StartSkipper& skipper_;
};

#if defined(__SSE2__)

// A 32-byte vector as two SSE2 halves.
struct Sse2Ops {
  struct V {
    __m128i low, high;
  };
  using M = V;
  static constexpr unsigned kBytes = 32;

  static V Load(const unsigned char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
  }
  static V Splat(unsigned char b) {
    __m128i x = _mm_set1_epi8(static_cast<char>(b));
    return {x, x};
  }
  static V Equal(V a, V b) {
    return {_mm_cmpeq_epi8(a.low, b.low), _mm_cmpeq_epi8(a.high, b.high)};
  }
  static V Or(V a, V b) { return {_mm_or_si128(a.low, b.low), _mm_or_si128(a.high, b.high)}; }
  static V And(V a, V b) { return {_mm_and_si128(a.low, b.low), _mm_and_si128(a.high, b.high)}; }
  static V AndNot(V a, V b) {
    return {_mm_andnot_si128(a.low, b.low), _mm_andnot_si128(a.high, b.high)};
  }
  static std::uint32_t Mask(V v) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v.low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(v.high)) << 16;
  }

  // v in [low, high], with one add and one signed compare: the add moves low
  // to -128.
  static V InRange(V v, unsigned char low, unsigned char high) {
    __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - low));
    __m128i limit = _mm_set1_epi8(static_cast<char>(0x80 + (high - low) + 1));
    return {_mm_cmplt_epi8(_mm_add_epi8(v.low, shift), limit),
            _mm_cmplt_epi8(_mm_add_epi8(v.high, shift), limit)};
  }

  explicit Sse2Ops(const FirstUnitSpellings& s) {
    for (int i = 0; i < 5; ++i) follows_[i] = Splat(s.follows[i < s.follow_count ? i : 0]);
  }

  // Bit i: byte i may follow the first unit in a match: it forms no unit
  // (but for the lead byte of the ideographic space, listed among the rest)
  // or is one of the listed bytes.
  std::uint32_t Follows(V v) const {
    V f = Or(Or(InRange(v, 0x00, 0x20), InRange(v, 0x7F, 0x80)),
             Or(Or(InRange(v, 0xFD, 0xFF), InRange(v, 0xDE, 0xDF)), Equal(v, Splat(0xA0))));
    for (const V& b : follows_) f = Or(f, Equal(v, b));
    return Mask(f);
  }

  static int Popcount(Mask64 x) { return PortablePopcount(x); }

  template <bool kBinaryChecks>
  void Classes(V v, ChunkMasks* m) const {
    if (kBinaryChecks) {
      V control = AndNot(InRange(v, 0x09, 0x0D), InRange(v, 0x00, 0x1F));
      V high = Or(Or(InRange(v, 0xFD, 0xFF), InRange(v, 0x7F, 0x80)), Equal(v, Splat(0xA0)));
      m->binary = Mask(Or(control, high));
      m->line_feeds = Mask(Equal(v, Splat(0x0A)));
    }
    m->leads = Mask(Or(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC)));
  }

 private:
  V follows_[5];
};

#endif

// The method asked for, or the next simpler one the processor and the build
// have.
SkipMethod Available(SkipMethod method) {
  if (method == SkipMethod::kBest) method = HaveAvx2() ? SkipMethod::kAvx2 : SkipMethod::kSse2;
  if (method == SkipMethod::kAvx2 && !HaveAvx2()) method = SkipMethod::kSse2;
#if !defined(__SSE2__)
  if (method == SkipMethod::kSse2) method = SkipMethod::kPortable;
#endif
  return method;
}

// Calls `single(b)` for every single byte and `pair(lead, code)` for every
// double-byte character, in code order, that the text may hold for the
// single-byte unit `unit`: the same byte in either case, and the full-width,
// hiragana and katakana forms that fold to it.
template <typename Single, typename Pair>
void ForEachSpelling(unsigned char unit, Single single, Pair pair) {
  for (unsigned b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    bool forms_unit = (IsPrintableAscii(c) || IsHalfWidthKana(c)) && !IsHalfWidthSoundMark(c);
    if (forms_unit && ToLowerCode(c) == unit) single(c);
  }
  for (unsigned code = 0x8100; code < 0x10000; ++code) {
    unsigned lead = code >> 8;
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    CharCode half = ToSingleByte(static_cast<CharCode>(code));
    if (half != code && ToLowerCode(half) == unit) pair(lead, code);
  }
}

// The portable walk keeps nothing of its own: it reads the skipper's sets.
const unsigned char* RunPortableWalk(const StartSkipper& skipper, const void*,
                                     const unsigned char* p, const unsigned char* end,
                                     LineNumber& line_no, bool& pending) {
  PortableMasks masks(skipper);
  return line_no != 0 ? SkipChunks<true>(skipper, p, end, line_no, pending, masks)
                      : SkipChunks<false>(skipper, p, end, line_no, pending, masks);
}

}  // namespace

StartSkipper::StartSkipper(std::string_view pattern, SkipMethod method)
    : method_(Available(method)) {
  if (pattern.empty()) {
    method_ = SkipMethod::kNone;
    return;
  }
  auto first = static_cast<unsigned char>(pattern[0]);
  FirstUnitSpellings& s = spellings_;
  if (IsLeadByte(first)) {
    // A double-byte unit has no other spelling. (A lone lead byte at the end
    // of the pattern never matches, and its empty set stops nowhere.)
    if (pattern.size() >= 2) {
      auto second = static_cast<unsigned char>(pattern[1]);
      s.lead_count = 1;
      s.leads[0] = first;
      s.second_count[0] = 1;
      s.seconds[0][0] = second;
      is_pair_.set(first << 8 | second);
    }
  } else {
    ForEachSpelling(
        first,
        [&](unsigned char b) {
          s.singles[s.single_count++] = b;  // the byte itself, and a letter's capital
          is_single_.set(b);
        },
        [&](unsigned lead, unsigned code) {
          if (s.lead_count == 0 || s.leads[s.lead_count - 1] != lead) {
            s.leads[s.lead_count++] = static_cast<unsigned char>(lead);
          }
          int g = s.lead_count - 1;
          s.seconds[g][s.second_count[g]++] = static_cast<unsigned char>(code);
          is_pair_.set(code);
        });
  }
  FindFollows(pattern);
  switch (method_) {
    case SkipMethod::kAvx2:
      walk_ = MakeAvx2Walk(spellings_, walk_storage_);
      break;
    case SkipMethod::kSse2:
#if defined(__SSE2__)
      walk_ = MakeVectorWalk<Sse2Ops>(spellings_, walk_storage_);
      break;
#endif
    case SkipMethod::kPortable:
    case SkipMethod::kBest:
      walk_ = &RunPortableWalk;
      break;
    case SkipMethod::kNone:
      break;
  }
}

namespace {

// Nibble tables for a set of bytes: the high nibbles whose low-nibble sets
// are the same share a bit. Past eight such sets, the last bit takes the
// union of the rest, which only lets more bytes in.
void BuildNibbleSet(const std::bitset<256>& set, unsigned char* low, unsigned char* high) {
  unsigned low_sets[16] = {};
  for (unsigned b = 0; b < 256; ++b) {
    if (set[b]) low_sets[b >> 4] |= 1u << (b & 15);
  }
  unsigned bit_sets[8] = {};
  int bits = 0;
  for (unsigned h = 0; h < 16; ++h) {
    if (low_sets[h] == 0) continue;
    int bit = 0;
    while (bit < bits && bit_sets[bit] != low_sets[h]) ++bit;
    if (bit == bits) {
      if (bits < 8) {
        bit_sets[bits++] = low_sets[h];
      } else {
        bit = 7;
        bit_sets[7] |= low_sets[h];
      }
    }
    high[h] |= static_cast<unsigned char>(1u << bit);
  }
  for (int bit = 0; bit < bits; ++bit) {
    for (unsigned n = 0; n < 16; ++n) {
      if (bit_sets[bit] >> n & 1) low[n] |= static_cast<unsigned char>(1u << bit);
    }
  }
}

}  // namespace

void StartSkipper::FindFollows(std::string_view pattern) {
  FirstUnitSpellings& s = spellings_;
  size_t second = IsLeadByte(static_cast<unsigned char>(pattern[0])) ? 2 : 1;
  if (second >= pattern.size()) {
    may_follow_.set();
    return;
  }
  s.any_follows = false;
  auto add = [&](unsigned char b) {
    if (may_follow_[b]) return;
    may_follow_.set(b);
    if (!FormsNoUnit(b)) s.follows[s.follow_count++] = b;
  };
  for (unsigned b = 0; b < 256; ++b) {
    if (FormsNoUnit(static_cast<unsigned char>(b))) may_follow_.set(b);
  }
  add(0x81);  // the ideographic space forms no unit either
  auto next = static_cast<unsigned char>(pattern[second]);
  if (IsLeadByte(next)) {
    add(next);
  } else {
    // Every byte that begins a spelling of the second unit.
    ForEachSpelling(next, add,
                    [&](unsigned lead, unsigned) { add(static_cast<unsigned char>(lead)); });
  }
  BuildNibbleSet(may_follow_, s.follow_low, s.follow_high);
}

}  // namespace kotosagu
