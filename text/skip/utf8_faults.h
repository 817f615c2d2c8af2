// What the UTF-8 skipper's walks check a byte and the one before it for:
// each fault one bit, in three tables of 16 entries, indexed by the high
// and the low nibble of the byte before and the high nibble of the byte
// itself. A pair shows a fault where all three entries have its bit. Each
// table is written four times over, for vectors of up to 64 bytes.
#ifndef KOTOSAGU_TEXT_SKIP_UTF8_FAULTS_H_
#define KOTOSAGU_TEXT_SKIP_UTF8_FAULTS_H_

namespace kotosagu {
namespace utf8_faults {

enum : unsigned char {
  kTooShort = 0x01,      // a lead byte, then no continuation
  kTooLong = 0x02,       // a continuation after no lead byte
  kOverlong3 = 0x04,     // E0 80 to E0 9F
  kTooLarge = 0x08,      // F4 90 and up, and F5 to FF
  kSurrogate = 0x10,     // ED A0 to ED BF
  kOverlong2 = 0x20,     // C0 and C1
  kTooLarge1000 = 0x40,  // F5 to FF and F0 80 to F0 8F: the two share a bit,
  kOverlong4 = 0x40,     // which the lead's low nibble tells apart
  kTwoContinuations = 0x80,
  kCarry = kTooShort | kTooLong | kTwoContinuations,
};

// A table of 16 entries, the same in every 16-byte lane, made at compile
// time so that a walk only loads it.
struct Table {
  alignas(64) unsigned char bytes[64];
};
template <typename... Entries>
constexpr Table MakeTable(Entries... entries) {
  static_assert(sizeof...(entries) == 16, "an entry for each nibble");
  const unsigned char lane[16] = {static_cast<unsigned char>(entries)...};
  Table table{};
  for (int i = 0; i < 64; ++i) table.bytes[i] = lane[i % 16];
  return table;
}

constexpr unsigned char kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr unsigned char kContinuation = kTooLong | kOverlong2 | kTwoContinuations;
constexpr Table kByHighBefore =
    MakeTable(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
              kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
              kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
              kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
constexpr Table kByLowBefore =
    MakeTable(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
              kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
              kLarge | kSurrogate, kLarge, kLarge);
constexpr Table kByHigh =
    MakeTable(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
              kTooShort, kContinuation | kOverlong3 | kTooLarge1000 | kOverlong4,
              kContinuation | kOverlong3 | kTooLarge, kContinuation | kSurrogate | kTooLarge,
              kContinuation | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort);

}  // namespace utf8_faults
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_UTF8_FAULTS_H_
