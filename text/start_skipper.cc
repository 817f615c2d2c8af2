#include "text/start_skipper.h"

#include "text/fold.h"
#include "text/skip_chunks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kotosagu {

// The AVX2 walk, compiled for that instruction set in its own file where the
// build has it; null where it does not.
const unsigned char* SkipAvx2(const FirstUnitSpellings& spellings, const unsigned char* p,
                              const unsigned char* end, std::int64_t& line_no, bool& pending);
bool HaveAvx2();

namespace {

// Counts bits without the processor's instruction, which the baseline
// instruction set lacks.
inline int PortablePopcount(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

class PortableMasks {
 public:
  explicit PortableMasks(const StartSkipper& skipper) : skipper_(skipper) {}

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0};
    for (unsigned i = 0; i < StartSkipper::kChunk; ++i) {
      unsigned char b = chunk[i];
      if (skipper_.IsSpelling(b, chunk[i + 1]) || (kBinaryChecks && MayBeBinary(b))) {
        m.stops |= 1u << i;
      }
      if (b == 0x0A) m.line_feeds |= 1u << i;
      if (IsLeadByte(b)) m.leads |= 1u << i;
    }
    return m;
  }

 private:
  const StartSkipper& skipper_;
};

#if defined(__SSE2__)

// v in [low, high], with one add and one signed compare: the add moves low
// to -128.
inline __m128i InRange(__m128i v, unsigned char low, unsigned char high) {
  __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + (high - low) + 1)));
}

inline __m128i Equal(__m128i v, unsigned char b) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
}

class Sse2Masks {
 public:
  explicit Sse2Masks(const FirstUnitSpellings& s) : s_(s) {}

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0};
    for (unsigned half = 0; half < 32; half += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + half));
      __m128i stop = _mm_setzero_si128();
      for (int i = 0; i < s_.single_count; ++i) stop = _mm_or_si128(stop, Equal(v, s_.singles[i]));
      if (s_.lead_count > 0) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + half + 1));
        for (int g = 0; g < s_.lead_count; ++g) {
          __m128i seconds = Equal(next, s_.seconds[g][0]);
          for (int i = 1; i < s_.second_count[g]; ++i) {
            seconds = _mm_or_si128(seconds, Equal(next, s_.seconds[g][i]));
          }
          stop = _mm_or_si128(stop, _mm_and_si128(Equal(v, s_.leads[g]), seconds));
        }
      }
      if (kBinaryChecks) {
        __m128i control = _mm_andnot_si128(InRange(v, 0x09, 0x0D), InRange(v, 0x00, 0x1F));
        __m128i high = _mm_or_si128(_mm_or_si128(InRange(v, 0xFD, 0xFF), InRange(v, 0x7F, 0x80)),
                                    Equal(v, 0xA0));
        stop = _mm_or_si128(stop, _mm_or_si128(control, high));
        m.line_feeds |= static_cast<std::uint32_t>(_mm_movemask_epi8(Equal(v, 0x0A))) << half;
      }
      __m128i leads = _mm_or_si128(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC));
      m.stops |= static_cast<std::uint32_t>(_mm_movemask_epi8(stop)) << half;
      m.leads |= static_cast<std::uint32_t>(_mm_movemask_epi8(leads)) << half;
    }
    return m;
  }

 private:
  const FirstUnitSpellings& s_;
};

#endif

}  // namespace

StartSkipper::StartSkipper(std::string_view pattern, SkipMethod method) : method_(method) {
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
    for (unsigned b = 0; b < 256; ++b) {
      auto c = static_cast<unsigned char>(b);
      bool unit = (IsPrintableAscii(c) || IsHalfWidthKana(c)) && !IsHalfWidthSoundMark(c);
      if (unit && ToLowerCode(c) == first) {
        s.singles[s.single_count++] = c;  // the byte itself, and a letter's capital
        is_single_.set(c);
      }
    }
    for (unsigned code = 0x8100; code < 0x10000; ++code) {
      auto lead = static_cast<unsigned char>(code >> 8);
      if (!IsLeadByte(lead)) continue;
      CharCode half = ToSingleByte(static_cast<CharCode>(code));
      if (half == code || ToLowerCode(half) != first) continue;
      if (s.lead_count == 0 || s.leads[s.lead_count - 1] != lead) s.leads[s.lead_count++] = lead;
      int g = s.lead_count - 1;
      s.seconds[g][s.second_count[g]++] = static_cast<unsigned char>(code);
      is_pair_.set(code);
    }
  }
#if !defined(__SSE2__)
  if (method_ == SkipMethod::kSse2) method_ = SkipMethod::kPortable;
#endif
  if (method_ == SkipMethod::kAvx2 && !HaveAvx2()) method_ = SkipMethod::kSse2;
  if (method_ == SkipMethod::kBest) method_ = HaveAvx2() ? SkipMethod::kAvx2 : SkipMethod::kSse2;
#if !defined(__SSE2__)
  if (method_ == SkipMethod::kSse2) method_ = SkipMethod::kPortable;
#endif
}

const unsigned char* StartSkipper::Skip(const unsigned char* p, const unsigned char* end,
                                        std::int64_t& line_no, bool& pending) const {
  pending = false;
  switch (method_) {
    case SkipMethod::kNone:
      return p;
    case SkipMethod::kAvx2:
      return SkipAvx2(spellings_, p, end, line_no, pending);
    case SkipMethod::kSse2:
#if defined(__SSE2__)
    {
      Sse2Masks masks(spellings_);
      return line_no != 0
                 ? SkipChunks<true>(p, end, line_no, pending, masks, PortablePopcount)
                 : SkipChunks<false>(p, end, line_no, pending, masks, PortablePopcount);
    }
#endif
    case SkipMethod::kPortable:
    case SkipMethod::kBest: {
      PortableMasks masks(*this);
      return line_no != 0
                 ? SkipChunks<true>(p, end, line_no, pending, masks, PortablePopcount)
                 : SkipChunks<false>(p, end, line_no, pending, masks, PortablePopcount);
    }
  }
  return p;
}

}  // namespace kotosagu
