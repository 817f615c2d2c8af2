// The processor checks where the build targets x86-64, which always has
// SSE2.

#include "text/skip/skip_method.h"

namespace kotosagu {

bool HaveSse2() { return true; }

bool HaveAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }

bool HaveAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("popcnt");
}

bool HaveAvx512Vbmi() {
  return HaveAvx512() && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi");
}

}  // namespace kotosagu
