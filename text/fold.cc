#include "text/fold.h"

namespace kotosagu {
namespace {

constexpr std::array<CharCode, 65536> BuildSingleByteTable() {
  std::array<CharCode, 65536> table{};
  for (unsigned code = 0; code < table.size(); ++code) table[code] = static_cast<CharCode>(code);
  // A code folds as the first entry that covers it says, ASCII before kana;
  // writing the entries in reverse order lets that one win.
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
