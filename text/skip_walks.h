// The skipper's walks, one for each way of examining chunks, each made in
// its own file; the skipper picks one of them. A walk a build or processor
// lacks is never made.
#ifndef KOTOSAGU_TEXT_SKIP_WALKS_H_
#define KOTOSAGU_TEXT_SKIP_WALKS_H_

#include "text/start_skipper.h"
#include "text/unit_spellings.h"

namespace kotosagu {

// The portable walk, a byte at a time within each chunk; it keeps nothing of
// its own and reads the skipper's sets.
StartSkipper::Walk MakePortableWalk();

// Make, in `storage` (StartSkipper::kWalkStorage bytes, aligned to
// StartSkipper::kWalkAlignment), the masks for the first unit spelled as
// `spellings`, and return the walk that uses them.
StartSkipper::Walk MakeSse2Walk(const FirstUnitSpellings& spellings, void* storage);
StartSkipper::Walk MakeAvx2Walk(const FirstUnitSpellings& spellings, void* storage);
StartSkipper::Walk MakeAvx512Walk(const FirstUnitSpellings& spellings, void* storage);

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_WALKS_H_
