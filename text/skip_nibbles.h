// Nibble tables of the byte classes the skipper needs, for the vector walks
// that look bytes up by nibble; included by their files only.
#ifndef KOTOSAGU_TEXT_SKIP_NIBBLES_H_
#define KOTOSAGU_TEXT_SKIP_NIBBLES_H_

namespace kotosagu {
namespace {

// Byte classes by nibble: a byte is in a class when the class's bit is set
// both in the entry for its low nibble and in the entry for its high one.
// Bits 0 to 4 make up the bytes that may judge the text binary, bits 5 to 7
// the lead-class bytes.
struct NibbleTables {
  unsigned char low[16];
  unsigned char high[16];
};

constexpr NibbleTables BuildNibbleTables() {
  struct Box {
    unsigned high_set, low_set;  // bit n: nibble n
  };
  constexpr Box kBoxes[8] = {
      {0x0003, 0xC1FF},  // 00-08, 0E-18, 1E, 1F
      {0x0002, 0x3E00},  // 19-1D
      {0x0500, 0x0001},  // 80, A0
      {0x0080, 0x8000},  // 7F
      {0x8000, 0xE000},  // FD-FF
      {0x0100, 0xFFFE},  // 81-8F
      {0x4200, 0xFFFF},  // 90-9F, E0-EF
      {0x8000, 0x1FFF},  // F0-FC
  };
  NibbleTables t{};
  for (unsigned bit = 0; bit < 8; ++bit) {
    for (unsigned n = 0; n < 16; ++n) {
      if (kBoxes[bit].low_set >> n & 1) t.low[n] |= static_cast<unsigned char>(1u << bit);
      if (kBoxes[bit].high_set >> n & 1) t.high[n] |= static_cast<unsigned char>(1u << bit);
    }
  }
  return t;
}

constexpr NibbleTables kClassNibbles = BuildNibbleTables();

constexpr unsigned char kBinaryNibbleBits = 0x1F;
constexpr unsigned char kLeadNibbleBits = 0xE0;

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_NIBBLES_H_
