// The tables behind the reading of other encodings: code page 932 and
// Unicode, each way, and what EUC-JP reads. Written by
// text/decode/make_code_tables.py from the C library's CP932 and EUC-JP,
// so that both hosts read a file the same way; text/decode/cp932_unicode.h
// and text/decode/text_decoder.h are the ways in.
#ifndef KOTOSAGU_TEXT_DECODE_CODE_TABLES_H_
#define KOTOSAGU_TEXT_DECODE_CODE_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace kotosagu {

// The lead bytes in order, 0x81 to 0x9F then 0xE0 to 0xFC, each with the
// second bytes 0x40 to 0xFC: the rows of cp932_pair_table.
inline constexpr int kCp932Seconds = 0xFD - 0x40;
inline constexpr int kCp932Leads = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int Cp932LeadRow(unsigned lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

extern const std::uint16_t cp932_single_table[256];
extern const std::uint16_t cp932_pair_table[kCp932Leads * kCp932Seconds];

// A character whose code is not the one code page 932 code that reads as it.
struct Cp932Override {
  std::uint16_t code_point;
  std::uint16_t code;  // a single byte, or lead * 256 + second
};
extern const Cp932Override cp932_overrides[];
extern const std::size_t cp932_override_count;

// JIS X 0208 and JIS X 0212 codes, each two bytes of 0xA1 to 0xFE, by the
// index (first - 0xA1) * 94 + (second - 0xA1).
inline constexpr int kJisCodes = 94 * 94;
constexpr int JisIndex(unsigned first, unsigned second) {
  return static_cast<int>((first - 0xA1) * 94 + (second - 0xA1));
}
extern const std::uint8_t euc_jp_jis0208_bits[(kJisCodes + 7) / 8];
extern const std::uint16_t euc_jp_jis0212_table[kJisCodes];

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_DECODE_CODE_TABLES_H_
