// Which bytes of a chunk are second bytes, worked out for the whole chunk
// from its lead-class bytes; for the skipper's implementation files, with
// internal linkage as they compile it for their own instruction sets.
#ifndef KOTOSAGU_TEXT_SKIP_SECOND_BYTES_H_
#define KOTOSAGU_TEXT_SKIP_SECOND_BYTES_H_

#include "text/skip/chunk_masks.h"

namespace kotosagu {
namespace {

// The second bytes of a chunk (bit i for byte i) and whether the byte after
// the chunk is one, given the chunk's lead-class bytes and whether its first
// byte is a second byte. A lead byte can stand only where no second byte
// does, so a run of lead-class bytes that follows any other byte begins with
// a lead byte and alternates from there; the runs that begin at an even
// place are found by letting a carry run through each of them.
struct SecondBytes {
  Mask64 mask;
  bool next;
};

inline SecondBytes FindSecondBytes(Mask64 leads, bool first_is_second) {
  constexpr Mask64 kEven = 0x5555555555555555u;
  Mask64 starts_free = leads & ~Mask64{first_is_second};
  Mask64 run_starts = starts_free & ~(starts_free << 1);
  // A carry out of the top bit only leaves the last run, cleared as it
  // should be.
  Mask64 even_runs = starts_free & ~(starts_free + (run_starts & kEven));
  Mask64 lead_bytes = (even_runs & kEven) | (starts_free & ~even_runs & ~kEven);
  return {(lead_bytes << 1) | Mask64{first_is_second}, (lead_bytes >> 63) != 0};
}

// Whether the last byte of a chunk is a lead byte (so that the byte after
// the chunk is a second byte), from the run of lead-class bytes that ends
// the chunk: odd in length, or, filling the whole chunk, with a first byte
// that is a second byte.
inline bool LastIsLead(Mask64 leads, bool first_is_second) {
  if (~leads == 0) return first_is_second;
  return (__builtin_clzll(~leads) & 1) != 0;
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_SECOND_BYTES_H_
