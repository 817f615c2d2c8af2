// How the skippers examine text in bulk, and which vector instructions the
// build and the processor have for it. Every method gives the same
// results; a method the machine lacks falls back to a simpler one.
#ifndef KOTOSAGU_TEXT_SKIP_SKIP_METHOD_H_
#define KOTOSAGU_TEXT_SKIP_SKIP_METHOD_H_

namespace kotosagu {

enum class SkipMethod {
  kNone,        // no skipping: every byte goes through the per-byte step
  kPortable,    // plain C++, a byte at a time within each chunk
  kSse2,        // 16-byte vectors (always there on x86-64)
  kAvx2,        // 32-byte vectors, where the processor has them
  kAvx512,      // 64-byte vectors, where the processor has them
  kAvx512Vbmi,  // 64-byte vectors and byte permutes, where the processor has them
  kBest,        // the fastest the processor has
};

// Whether the build and the processor have SSE2, AVX2, AVX-512 (F and BW)
// and AVX-512 with VBMI (F, BW and VBMI, and BMI1), the last three with
// POPCNT.
bool HaveSse2();
bool HaveAvx2();
bool HaveAvx512();
bool HaveAvx512Vbmi();

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_SKIP_METHOD_H_
