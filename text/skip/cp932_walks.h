// The skipper's walks, one for each way of examining chunks, each made in
// its own file; the skipper picks one of them. A walk a build or processor
// lacks is never made.
#ifndef KOTOSAGU_TEXT_SKIP_CP932_WALKS_H_
#define KOTOSAGU_TEXT_SKIP_CP932_WALKS_H_

#include "text/line_number.h"
#include "text/skip/unit_spellings.h"

namespace kotosagu {

class Cp932Skipper;

// A walk over chunks: a plain function over masks made once a pattern in
// the skipper's own storage, rather than a virtual class. Each instruction
// set's walk is compiled in its own file with its own flags, and its masks'
// type (vectors of that set, shaped by the pattern's spellings) is known only
// there; the masks live inline in the skipper with no allocation and need no
// destructor; and Skip makes one indirect call, the chunk loop inlined in it.
using Cp932Walk = const unsigned char* (*)(const Cp932Skipper& skipper, const void* storage,
                                           const unsigned char* p, const unsigned char* end,
                                           LineNumber& line_no, bool& pending);

// The portable walk, a byte at a time within each chunk; it keeps nothing of
// its own and reads the skipper's sets.
Cp932Walk MakePortableWalk();

// Make, in `storage` (Cp932Skipper::kWalkStorage bytes, aligned to
// Cp932Skipper::kWalkAlignment), the masks for the first unit spelled as
// `spellings`, and return the walk that uses them.
Cp932Walk MakeSse2Walk(const FirstUnitSpellings& spellings, void* storage);
Cp932Walk MakeAvx2Walk(const FirstUnitSpellings& spellings, void* storage);
Cp932Walk MakeAvx512Walk(const FirstUnitSpellings& spellings, void* storage);
Cp932Walk MakeAvx512VbmiWalk(const FirstUnitSpellings& spellings, void* storage);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_CP932_WALKS_H_
