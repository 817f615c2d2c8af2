// Where the build targets no x86-64, the skipper has only its portable walk
// and never picks a vector one, and UTF-8 text is decoded whole.

#include "text/skip_walks.h"
#include "text/utf8_skipper.h"

namespace kotosagu {

bool HaveSse2() { return false; }
bool HaveAvx2() { return false; }
bool HaveAvx512() { return false; }

StartSkipper::Walk MakeSse2Walk(const FirstUnitSpellings&, void*) { return nullptr; }
StartSkipper::Walk MakeAvx2Walk(const FirstUnitSpellings&, void*) { return nullptr; }
StartSkipper::Walk MakeAvx512Walk(const FirstUnitSpellings&, void*) { return nullptr; }
Utf8Skipper::Walk MakeUtf8Avx512Walk(const Utf8Spellings&, void*) { return nullptr; }
Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings&, void*) { return nullptr; }

}  // namespace kotosagu
