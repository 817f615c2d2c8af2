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
    : method_(pattern.empty() ? SkipMethod::kNone : Available(method)),
      spellings_(FindFirstUnitSpellings(pattern)) {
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

}  // namespace kotosagu
