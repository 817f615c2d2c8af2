// Where the build targets no x86-64, the UTF-8 skipper has no walk, and
// UTF-8 text is decoded whole.

#include "text/skip/utf8_skipper.h"

namespace kotosagu {

Utf8Skipper::Walk MakeUtf8Avx512Walk(const Utf8Spellings&, void*) { return nullptr; }
Utf8Skipper::Walk MakeUtf8Avx2Walk(const Utf8Spellings&, void*) { return nullptr; }

}  // namespace kotosagu
