// Sets of bytes as nibble tables, for the vector walks that look bytes up by
// nibble: a byte is in the set when the entries for its low and its high
// nibble share a bit. Compiled by each file for its own instruction set, so
// everything here has internal linkage.
#ifndef KOTOSAGU_TEXT_SKIP_NIBBLE_SETS_H_
#define KOTOSAGU_TEXT_SKIP_NIBBLE_SETS_H_

namespace kotosagu {
namespace {

// Each bit of the tables is a box: the bytes whose high nibble is in one set
// and whose low nibble is in another.
struct NibbleSet {
  unsigned char low[16] = {};
  unsigned char high[16] = {};
  unsigned boxes = 0;  // the bits in use, from bit 0
  bool exact = true;   // whether the tables hold the set and nothing more
};

// The set of the bytes b for which `in(b)` holds: the high nibbles whose
// low-nibble sets are the same share a box. Past eight such sets, the last
// box takes the union of the rest, which only lets more bytes in.
template <typename In>
constexpr NibbleSet MakeNibbleSet(In in) {
  unsigned low_sets[16] = {};  // bit n: low nibble n
  for (unsigned b = 0; b < 256; ++b) {
    if (in(b)) low_sets[b >> 4] |= 1u << (b & 15);
  }
  NibbleSet t;
  unsigned box_sets[8] = {};
  for (unsigned h = 0; h < 16; ++h) {
    if (low_sets[h] == 0) continue;
    unsigned box = 0;
    while (box < t.boxes && box_sets[box] != low_sets[h]) ++box;
    if (box == t.boxes) {
      if (t.boxes < 8) {
        box_sets[t.boxes++] = low_sets[h];
      } else {
        box = 7;
        box_sets[7] |= low_sets[h];
        t.exact = false;
      }
    }
    t.high[h] |= static_cast<unsigned char>(1u << box);
  }
  for (unsigned box = 0; box < t.boxes; ++box) {
    for (unsigned n = 0; n < 16; ++n) {
      if (box_sets[box] >> n & 1) t.low[n] |= static_cast<unsigned char>(1u << box);
    }
  }
  return t;
}

// Whether byte `b` is in the set that the tables `low` and `high` hold on
// the bits `bits`.
constexpr bool InNibbleSet(const unsigned char* low, const unsigned char* high, unsigned char bits,
                           unsigned b) {
  return (low[b & 15] & high[b >> 4] & bits) != 0;
}

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_NIBBLE_SETS_H_
