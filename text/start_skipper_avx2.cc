// The skipper's walk with 32-byte vectors. The build compiles this file for
// AVX2 on x86-64; it runs only where the processor has AVX2.

#include <immintrin.h>

#include "text/skip_chunks.h"
#include "text/start_skipper.h"

namespace kotosagu {
namespace {

// AVX2's greater-than compare of bytes is signed, so the range is moved to begin at -128, where
// one compare tests both ends. For 0x09 to 0x0D, 0x77 is added: 0x0D becomes -124, under the bound
// of -123, while 0x0E becomes -123 and 0x08 wraps to 127, both outside.
inline __m256i InRange(__m256i v, unsigned char low, unsigned char high) {
  __m256i moved = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - low)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + (high - low) + 1)), moved);
}

inline __m256i Equal(__m256i v, unsigned char b) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b)));
}

class Avx2Masks {
 public:
  explicit Avx2Masks(const FirstUnitSpellings& s) : s_(s) {}

  template <bool kBinaryChecks>
  ChunkMasks Get(const unsigned char* chunk) const {
    ChunkMasks m = {0, 0, 0};
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk));
    __m256i stop = _mm256_setzero_si256();
    for (int i = 0; i < s_.single_count; ++i) stop = _mm256_or_si256(stop, Equal(v, s_.singles[i]));
    if (s_.lead_count > 0) {
      // Loading one byte further on lines each byte up with its successor, so the byte just past
      // the chunk must be readable too.
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 1));
      for (int g = 0; g < s_.lead_count; ++g) {
        __m256i seconds = Equal(next, s_.seconds[g][0]);
        for (int i = 1; i < s_.second_count[g]; ++i) {
          seconds = _mm256_or_si256(seconds, Equal(next, s_.seconds[g][i]));
        }
        stop = _mm256_or_si256(stop, _mm256_and_si256(Equal(v, s_.leads[g]), seconds));
      }
    }
    if (kBinaryChecks) {
      // The andnot inverts its first operand, which leaves 0x00 to 0x08 and 0x0E to 0x1F.
      __m256i control = _mm256_andnot_si256(InRange(v, 0x09, 0x0D), InRange(v, 0x00, 0x1F));
      __m256i high = _mm256_or_si256(
          _mm256_or_si256(InRange(v, 0xFD, 0xFF), InRange(v, 0x7F, 0x80)), Equal(v, 0xA0));
      stop = _mm256_or_si256(stop, _mm256_or_si256(control, high));
      m.line_feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(Equal(v, 0x0A)));
    }
    __m256i leads = _mm256_or_si256(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC));
    // The movemask gives a signed int, negative when byte 31 matches; the cast keeps that sign
    // from spreading when the mask is widened.
    m.stops = static_cast<std::uint32_t>(_mm256_movemask_epi8(stop));
    m.leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(leads));
    return m;
  }

 private:
  const FirstUnitSpellings& s_;
};

int Popcount(std::uint32_t x) { return __builtin_popcount(x); }

}  // namespace

// The popcnt check is there because the builtin in Popcount may become that instruction in a build
// for AVX2.
bool HaveAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

const unsigned char* SkipAvx2(const FirstUnitSpellings& spellings, const unsigned char* p,
                              const unsigned char* end, std::int64_t& line_no, bool& pending) {
  Avx2Masks masks(spellings);
  // A line number of 0 means the text is already judged binary, so the walk without those checks
  // serves.
  return line_no != 0 ? SkipChunks<true>(p, end, line_no, pending, masks, Popcount)
                      : SkipChunks<false>(p, end, line_no, pending, masks, Popcount);
}

}  // namespace kotosagu
