// The 64-byte vector operations that both AVX-512 walks of the code page 932
// skipper build on (cp932_skipper_avx512.cc and cp932_skipper_avx512vbmi.cc).
// Only files compiled for AVX-512 (F and BW) include it. Its type has
// internal linkage in each: the two files are compiled for different
// processors, and no function of one may stand in for the other's.
#ifndef KOTOSAGU_TEXT_SKIP_AVX512_VECTORS_H_
#define KOTOSAGU_TEXT_SKIP_AVX512_VECTORS_H_

#include <immintrin.h>

#include <cstdint>

namespace kotosagu {
namespace {  // internal linkage: see above

struct Avx512Vectors {
  using V = __m512i;
  using M = __mmask64;
  static constexpr unsigned kBytes = 64;

  static V Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  static V Splat(unsigned char b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static M Equal(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  static M Or(M a, M b) { return a | b; }
  static M And(M a, M b) { return a & b; }
  static M AndNot(M a, M b) { return ~a & b; }
  static std::uint64_t Mask(M m) { return m; }
  // Bytes a and below, unsigned.
  static M NotAbove(V v, V a) { return _mm512_cmple_epu8_mask(v, a); }
  static int Popcount(std::uint64_t x) { return __builtin_popcountll(x); }
};

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_AVX512_VECTORS_H_
