// Where the build has no AVX2, the skipper never picks it.

#include <cstdint>

#include "text/start_skipper.h"

namespace kotosagu {

bool HaveAvx2() { return false; }

const unsigned char* SkipAvx2(const StartSkipper&, const unsigned char* p,
                              const unsigned char*, std::int64_t&, bool& pending) {
  pending = false;
  return p;
}

}  // namespace kotosagu
