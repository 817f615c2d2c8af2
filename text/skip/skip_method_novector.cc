// Where the build targets no x86-64, it has none of the vector walks.

#include "text/skip/skip_method.h"

namespace kotosagu {

bool HaveSse2() { return false; }
bool HaveAvx2() { return false; }
bool HaveAvx512() { return false; }
bool HaveAvx512Vbmi() { return false; }

}  // namespace kotosagu
