// Where the build targets no x86-64, the skipper has only its portable walk
// and never picks a vector one.

#include "text/skip/cp932_walks.h"

namespace kotosagu {

Cp932Walk MakeSse2Walk(const FirstUnitSpellings&, void*) { return nullptr; }
Cp932Walk MakeAvx2Walk(const FirstUnitSpellings&, void*) { return nullptr; }
Cp932Walk MakeAvx512Walk(const FirstUnitSpellings&, void*) { return nullptr; }
Cp932Walk MakeAvx512VbmiWalk(const FirstUnitSpellings&, void*) { return nullptr; }

}  // namespace kotosagu
