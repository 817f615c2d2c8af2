// Nibble tables of the byte classes the skipper needs, for the vector walks
// that look bytes up by nibble; included by their files only.
#ifndef KOTOSAGU_TEXT_SKIP_SKIP_NIBBLES_H_
#define KOTOSAGU_TEXT_SKIP_SKIP_NIBBLES_H_

#include "text/byte_classes.h"
#include "text/fold.h"
#include "text/skip/nibble_sets.h"

namespace kotosagu {
namespace {

// The bytes that may judge the text binary on the low bits, the lead-class
// bytes on the bits above them.
struct NibbleTables {
  unsigned char low[16];
  unsigned char high[16];
  unsigned char binary_bits;
  unsigned char lead_bits;
};

constexpr NibbleSet kBinaryNibbles =
    MakeNibbleSet([](unsigned b) { return MayBeBinary(static_cast<unsigned char>(b)); });
constexpr NibbleSet kLeadNibbles =
    MakeNibbleSet([](unsigned b) { return IsLeadByte(static_cast<unsigned char>(b)); });
static_assert(kBinaryNibbles.exact && kLeadNibbles.exact &&
                  kBinaryNibbles.boxes + kLeadNibbles.boxes <= 8,
              "both classes fit the eight bits of one pair of tables");

constexpr NibbleTables BuildNibbleTables() {
  NibbleTables t{};
  const unsigned shift = kBinaryNibbles.boxes;
  for (unsigned n = 0; n < 16; ++n) {
    t.low[n] = static_cast<unsigned char>(kBinaryNibbles.low[n] | kLeadNibbles.low[n] << shift);
    t.high[n] = static_cast<unsigned char>(kBinaryNibbles.high[n] | kLeadNibbles.high[n] << shift);
  }
  t.binary_bits = static_cast<unsigned char>((1u << shift) - 1);
  t.lead_bits = static_cast<unsigned char>(((1u << kLeadNibbles.boxes) - 1) << shift);
  return t;
}

constexpr NibbleTables kClassNibbles = BuildNibbleTables();
constexpr unsigned char kBinaryNibbleBits = kClassNibbles.binary_bits;
constexpr unsigned char kLeadNibbleBits = kClassNibbles.lead_bits;

constexpr bool NibbleTablesHoldTheClasses() {
  for (unsigned b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    if (InNibbleSet(kClassNibbles.low, kClassNibbles.high, kBinaryNibbleBits, b) !=
            MayBeBinary(c) ||
        InNibbleSet(kClassNibbles.low, kClassNibbles.high, kLeadNibbleBits, b) != IsLeadByte(c)) {
      return false;
    }
  }
  return true;
}
static_assert(NibbleTablesHoldTheClasses(), "the tables hold exactly the two classes");

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_SKIP_NIBBLES_H_
