// The class of each code page 932 byte, as the matcher's per-byte step
// takes it where no lead byte waits, and the sets of bytes that the skipper
// and the spellings derive from it.
#ifndef KOTOSAGU_TEXT_BYTE_CLASSES_H_
#define KOTOSAGU_TEXT_BYTE_CLASSES_H_

#include <array>

#include "text/fold.h"

namespace kotosagu {

// What a byte does when no lead byte is waiting for it.
enum class ByteClass : unsigned char {
  kUnit,      // printable ASCII or half-width kana: a single-byte unit
  kSkipped,   // a space or a half-width sound mark: no unit
  kLead,      // waits for its second byte
  kLineFeed,  // counts a line
  kNeutral,   // other white space and 0x05, 0x07, 0x08, 0x1B: nothing
  kBinary,    // any other byte judges the file binary
};

// The control bytes other than white space that leave the text alone.
constexpr bool IsNeutralControl(unsigned char b) {
  return b == 0x05 || b == 0x07 || b == 0x08 || b == 0x1B;
}

constexpr ByteClass ClassOf(unsigned char b) {
  if (b == 0x20 || IsHalfWidthSoundMark(b)) return ByteClass::kSkipped;
  if (IsPrintableAscii(b) || IsHalfWidthKana(b)) return ByteClass::kUnit;
  if (IsLeadByte(b)) return ByteClass::kLead;
  if (b == 0x0A) return ByteClass::kLineFeed;
  if (IsSpaceByte(b) || IsNeutralControl(b)) return ByteClass::kNeutral;
  return ByteClass::kBinary;
}

constexpr std::array<ByteClass, 256> BuildByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) classes[b] = ClassOf(static_cast<unsigned char>(b));
  return classes;
}

// ClassOf for every byte, indexed by the byte.
inline constexpr std::array<ByteClass, 256> byte_classes = BuildByteClasses();

// The bytes that judge the text binary where they are no second byte.
constexpr bool JudgesBinary(unsigned char b) { return byte_classes[b] == ByteClass::kBinary; }

// Bytes that may judge the text binary, taken a little wide so that vector
// compares find them cheaply: those that do, and the neutral control bytes.
constexpr bool MayBeBinary(unsigned char b) { return JudgesBinary(b) || IsNeutralControl(b); }

// Bytes that form no unit, and so may stand between the units of a match,
// apart from the lead byte of the ideographic space: neither a unit nor a
// lead byte.
constexpr bool FormsNoUnit(unsigned char b) {
  return byte_classes[b] != ByteClass::kUnit && byte_classes[b] != ByteClass::kLead;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_BYTE_CLASSES_H_
