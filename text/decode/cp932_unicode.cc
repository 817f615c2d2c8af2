#include "text/decode/cp932_unicode.h"

#include <array>
#include <memory>

#include "text/decode/code_tables.h"
#include "text/decoded_text.h"

namespace kotosagu {
namespace {

// Every code that reads as a character writes as it too, but where
// cp932_overrides says otherwise.
std::unique_ptr<std::uint16_t[]> BuildFromUnicode() {
  std::unique_ptr<std::uint16_t[]> table(new std::uint16_t[0x10000]);
  for (unsigned cp = 0; cp < 0x10000; ++cp) table[cp] = kNoCp932;
  for (unsigned b = 0; b < 256; ++b) {
    if (cp932_single_table[b] != 0xFFFF) table[cp932_single_table[b]] = static_cast<CharCode>(b);
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned second = 0x40; second < 0xFD; ++second) {
      std::uint16_t cp = cp932_pair_table[Cp932LeadRow(lead) * kCp932Seconds + (second - 0x40)];
      if (cp != 0) table[cp] = static_cast<CharCode>(lead << 8 | second);
    }
  }
  for (std::size_t i = 0; i < cp932_override_count; ++i) {
    table[cp932_overrides[i].code_point] = cp932_overrides[i].code;
  }
  return table;
}

}  // namespace

const std::uint16_t* Cp932FromUnicodeTable() {
  static const std::unique_ptr<std::uint16_t[]> table = BuildFromUnicode();
  return table.get();
}

CharCode Cp932FromUnicode(char32_t code_point) {
  return code_point <= 0xFFFF ? Cp932FromUnicodeTable()[code_point] : kNoCp932;
}

char32_t UnicodeFromCp932(CharCode code) {
  if (code < 0x100) {
    std::uint16_t cp = cp932_single_table[code];
    return cp == 0xFFFF ? kNoCodePoint : cp;
  }
  unsigned lead = code >> 8, second = code & 0xFF;
  if (!IsLeadByte(static_cast<unsigned char>(lead)) || second < 0x40 || second > 0xFC) {
    return kNoCodePoint;
  }
  std::uint16_t cp = cp932_pair_table[Cp932LeadRow(lead) * kCp932Seconds + (second - 0x40)];
  return cp == 0 ? kNoCodePoint : cp;
}

std::string Cp932WithOwnCharacters(std::u32string_view text) {
  const std::uint16_t* table = Cp932FromUnicodeTable();
  std::string out;
  unsigned char buffer[kOwnCharacterSize];
  for (char32_t c : text) {
    unsigned char* end = WriteDecoded(c, table, buffer);
    // A C1 control is the byte that judges text binary, a NUL, which would
    // end the search string there: it is left out, as the pattern leaves
    // out every control.
    if (end - buffer == 1 && buffer[0] == kBinaryByte) continue;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(end - buffer));
  }
  return out;
}

}  // namespace kotosagu
