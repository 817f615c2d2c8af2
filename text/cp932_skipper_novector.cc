// Where the build targets no x86-64, the skipper has only its portable walk
// and never picks a vector one.

#include "text/cp932_walks.h"

namespace kotosagu {

StartSkipWalk MakeSse2Walk(const FirstUnitSpellings&, void*) { return nullptr; }
StartSkipWalk MakeAvx2Walk(const FirstUnitSpellings&, void*) { return nullptr; }
StartSkipWalk MakeAvx512Walk(const FirstUnitSpellings&, void*) { return nullptr; }

}  // namespace kotosagu
