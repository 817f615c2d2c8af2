// Runs of ASCII, which every encoding the search reads writes the same:
// found eight bytes at a time.
#ifndef KOTOSAGU_TEXT_DECODE_ASCII_RUNS_H_
#define KOTOSAGU_TEXT_DECODE_ASCII_RUNS_H_

#include <cstdint>
#include <cstring>

namespace kotosagu {

// The first byte of 0x80 or more in [p, end), or end.
inline const unsigned char* FirstHighByte(const unsigned char* p, const unsigned char* end) {
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_ASCII_RUNS_H_
