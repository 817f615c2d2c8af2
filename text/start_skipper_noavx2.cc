// Where the build has no AVX2, the skipper never picks it.

#include <cstdint>

#include "text/start_skipper.h"

namespace kotosagu {

bool HaveAvx2() { return false; }

StartSkipper::Walk MakeAvx2Walk(const FirstUnitSpellings&, void*) { return nullptr; }

}  // namespace kotosagu
