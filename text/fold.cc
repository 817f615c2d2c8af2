#include "text/fold.h"

namespace kotosagu {
namespace {

constexpr std::array<CharCode, 65536> BuildSingleByteTable() {
  std::array<CharCode, 65536> table{};
  for (unsigned code = 0; code < table.size(); ++code) table[code] = static_cast<CharCode>(code);
  // The scan answers from the first entry that covers a code, ASCII before
  // kana; writing the rows in reverse order lets that entry win here too.
  constexpr size_t kRows = sizeof kana_fold_table / sizeof kana_fold_table[0] - 1;
  for (size_t row = kRows; row-- > 0;) {
    const KanaFoldRow& r = kana_fold_table[row];
    for (unsigned k = 0; k < r.count; ++k) table[r.first + k] = r.half;
  }
  for (size_t i = 95; i-- > 0;) table[ascii_fold_table[i]] = static_cast<CharCode>(0x20 + i);
  return table;
}

static_assert(sizeof kana_fold_table / sizeof kana_fold_table[0] == 126 + 1,
              "126 rows and the end row");

}  // namespace

constexpr std::array<CharCode, 65536> single_byte_table = BuildSingleByteTable();

CharCode NextCharCode(const char* text) {
  auto lead = static_cast<unsigned char>(text[0]);
  if (!IsLeadByte(lead)) return lead;
  return static_cast<CharCode>(lead << 8 | static_cast<unsigned char>(text[1]));
}

int CharLength(const char* text) { return IsLeadByte(static_cast<unsigned char>(*text)) ? 2 : 1; }

CharCode ToSingleByteByScan(CharCode code) {
  for (int i = 0; i < 95; ++i) {
    if (ascii_fold_table[i] == code) return static_cast<CharCode>(0x20 + i);
  }
  if (code <= kHighestKanaFoldCode) {
    for (const KanaFoldRow* row = kana_fold_table; row->half != 0; ++row) {
      if ((code >> 8) == (row->first >> 8) && code >= row->first && code - row->first < row->count) {
        return row->half;
      }
    }
  }
  return code;
}

void LowerString(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (IsLeadByte(b)) {
      if (p[1] == '\0') break;  // a lone lead byte at the end
      ++p;
    } else if (IsUpperCaseLetter(b)) {
      *p = static_cast<char>(b + 0x20);
    }
  }
}

}  // namespace kotosagu
