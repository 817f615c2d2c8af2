// Character folding for Shift-JIS (code page 932) text: the byte classes,
// reading a character code, and the mapping of full-width, hiragana,
// katakana and voiced forms to one single-byte equivalent. The search string
// and the scanned text are both folded with these, so they compare equal
// exactly when their folded forms do.
#ifndef KOTOSAGU_TEXT_FOLD_H_
#define KOTOSAGU_TEXT_FOLD_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace kotosagu {

// A single byte as itself, or a double-byte character as lead * 256 + second.
using CharCode = std::uint16_t;

constexpr bool IsPrintableAscii(unsigned char b) { return b >= 0x20 && b <= 0x7E; }
// 0xA1 to 0xA5 are kana punctuation, 0xA6 to 0xDF kana letters and sound marks.
constexpr bool IsHalfWidthKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsSpaceByte(unsigned char b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }
constexpr bool IsUpperCaseLetter(unsigned char b) { return b >= 0x41 && b <= 0x5A; }

// The half-width voiced (0xDE) and semi-voiced (0xDF) sound marks.
constexpr bool IsHalfWidthSoundMark(unsigned char b) { return b == 0xDE || b == 0xDF; }

// The full-width code of each printable ASCII byte 0x20 to 0x7E, in order.
inline constexpr CharCode ascii_fold_table[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,  // space ! " # $ % & '
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,  // ( ) * + , - . /
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,  // 0 to 7
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,  // 8 9 : ; < = > ?
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,  // @ A to G
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,  // H to O
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,  // P to W
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151,  // X Y Z [ yen ] ^ _
    0x8165, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,  // ` a to g
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,  // h to o
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,  // p to w
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,          // x y z { | } overline
};

// One row of kana_fold_table: the `count` consecutive codes from `first`
// (a kana and its voiced and semi-voiced forms) all fold to `half`.
struct KanaFoldRow {
  std::uint8_t half;
  std::uint8_t count;
  CharCode first;
};

// 126 rows, then an end row whose half-width byte is 0.
inline constexpr KanaFoldRow kana_fold_table[127] = {
    // Katakana ァ to オ.
    {0xA7, 1, 0x8340}, {0xB1, 1, 0x8341}, {0xA8, 1, 0x8342}, {0xB2, 1, 0x8343},
    {0xA9, 1, 0x8344}, {0xB3, 1, 0x8345}, {0xAA, 1, 0x8346}, {0xB4, 1, 0x8347},
    {0xAB, 1, 0x8348}, {0xB5, 1, 0x8349},
    // カ to チ, each with its voiced form.
    {0xB6, 2, 0x834A}, {0xB7, 2, 0x834C}, {0xB8, 2, 0x834E}, {0xB9, 2, 0x8350},
    {0xBA, 2, 0x8352}, {0xBB, 2, 0x8354}, {0xBC, 2, 0x8356}, {0xBD, 2, 0x8358},
    {0xBE, 2, 0x835A}, {0xBF, 2, 0x835C}, {0xC0, 2, 0x835E}, {0xC1, 2, 0x8360},
    // ッ, then ツ テ ト with their voiced forms.
    {0xAF, 1, 0x8362}, {0xC2, 2, 0x8363}, {0xC3, 2, 0x8365}, {0xC4, 2, 0x8367},
    // ナ to ノ.
    {0xC5, 1, 0x8369}, {0xC6, 1, 0x836A}, {0xC7, 1, 0x836B}, {0xC8, 1, 0x836C},
    {0xC9, 1, 0x836D},
    // ハ to ホ, each with its voiced and semi-voiced forms.
    {0xCA, 3, 0x836E}, {0xCB, 3, 0x8371}, {0xCC, 3, 0x8374}, {0xCD, 3, 0x8377},
    {0xCE, 3, 0x837A},
    // マ to モ; 0x837F is not a character.
    {0xCF, 1, 0x837D}, {0xD0, 1, 0x837E}, {0xD1, 1, 0x8380}, {0xD2, 1, 0x8381},
    {0xD3, 1, 0x8382},
    // ャ to ヨ.
    {0xAC, 1, 0x8383}, {0xD4, 1, 0x8384}, {0xAD, 1, 0x8385}, {0xD5, 1, 0x8386},
    {0xAE, 1, 0x8387}, {0xD6, 1, 0x8388},
    // ラ to ロ.
    {0xD7, 1, 0x8389}, {0xD8, 1, 0x838A}, {0xD9, 1, 0x838B}, {0xDA, 1, 0x838C},
    {0xDB, 1, 0x838D},
    // ヮ and ワ.
    {0xDC, 2, 0x838E},
    // ヰ ヱ ヲ ン ヴ ヵ ヶ.
    {0xB2, 1, 0x8390}, {0xB4, 1, 0x8391}, {0xA6, 1, 0x8392}, {0xDD, 1, 0x8393},
    {0xB3, 1, 0x8394}, {0xB6, 1, 0x8395}, {0xB9, 1, 0x8396},

    // Hiragana ぁ to お.
    {0xA7, 1, 0x829F}, {0xB1, 1, 0x82A0}, {0xA8, 1, 0x82A1}, {0xB2, 1, 0x82A2},
    {0xA9, 1, 0x82A3}, {0xB3, 1, 0x82A4}, {0xAA, 1, 0x82A5}, {0xB4, 1, 0x82A6},
    {0xAB, 1, 0x82A7}, {0xB5, 1, 0x82A8},
    // か to ち, each with its voiced form.
    {0xB6, 2, 0x82A9}, {0xB7, 2, 0x82AB}, {0xB8, 2, 0x82AD}, {0xB9, 2, 0x82AF},
    {0xBA, 2, 0x82B1}, {0xBB, 2, 0x82B3}, {0xBC, 2, 0x82B5}, {0xBD, 2, 0x82B7},
    {0xBE, 2, 0x82B9}, {0xBF, 2, 0x82BB}, {0xC0, 2, 0x82BD}, {0xC1, 2, 0x82BF},
    // っ, then つ て と with their voiced forms.
    {0xAF, 1, 0x82C1}, {0xC2, 2, 0x82C2}, {0xC3, 2, 0x82C4}, {0xC4, 2, 0x82C6},
    // な to の.
    {0xC5, 1, 0x82C8}, {0xC6, 1, 0x82C9}, {0xC7, 1, 0x82CA}, {0xC8, 1, 0x82CB},
    {0xC9, 1, 0x82CC},
    // は to ほ, each with its voiced and semi-voiced forms.
    {0xCA, 3, 0x82CD}, {0xCB, 3, 0x82D0}, {0xCC, 3, 0x82D3}, {0xCD, 3, 0x82D6},
    {0xCE, 3, 0x82D9},
    // ま to も.
    {0xCF, 1, 0x82DC}, {0xD0, 1, 0x82DD}, {0xD1, 1, 0x82DE}, {0xD2, 1, 0x82DF},
    {0xD3, 1, 0x82E0},
    // ゃ to よ.
    {0xAC, 1, 0x82E1}, {0xD4, 1, 0x82E2}, {0xAD, 1, 0x82E3}, {0xD5, 1, 0x82E4},
    {0xAE, 1, 0x82E5}, {0xD6, 1, 0x82E6},
    // ら to ろ.
    {0xD7, 1, 0x82E7}, {0xD8, 1, 0x82E8}, {0xD9, 1, 0x82E9}, {0xDA, 1, 0x82EA},
    {0xDB, 1, 0x82EB},
    // ゎ and わ.
    {0xDC, 2, 0x82EC},
    // ゐ ゑ を ん.
    {0xB2, 1, 0x82EE}, {0xB4, 1, 0x82EF}, {0xA6, 1, 0x82F0}, {0xDD, 1, 0x82F1},

    // Punctuation: ideographic space 。 「 」 、 ・ ー ゛ ゜.
    {0x20, 1, 0x8140}, {0xA1, 1, 0x8142}, {0xA2, 1, 0x8175}, {0xA3, 1, 0x8176},
    {0xA4, 1, 0x8141}, {0xA5, 1, 0x8145}, {0xB0, 1, 0x815B}, {0xDE, 1, 0x814A},
    {0xDF, 1, 0x814B},

    {0, 0, 0},  // end of the table
};

// The highest code that any row of kana_fold_table covers.
inline constexpr CharCode kHighestKanaFoldCode = 0x8396;

// The character code at the start of the NUL-terminated `text`; a lead byte
// is combined with the byte after it, whatever that byte is (the terminator
// too, giving a second byte of 0).
CharCode NextCharCode(const char* text);

// 2 when `text` starts with a lead byte, else 1.
int CharLength(const char* text);

// The single-byte equivalent of a double-byte code, or `code` itself when it
// has none. Every single-byte code comes back unchanged. Defined below.
CharCode ToSingleByte(CharCode code);

// The same mapping as ToSingleByte, found by scanning ascii_fold_table and
// then kana_fold_table from their first rows. ToSingleByte answers from a
// table derived from these at compile time; the two must always agree.
CharCode ToSingleByteByScan(CharCode code);

// Lower-cases an ASCII capital (0x41 to 0x5A); every other code comes back
// unchanged.
constexpr CharCode ToLowerCode(CharCode code) {
  return code >= 0x41 && code <= 0x5A ? static_cast<CharCode>(code + 0x20) : code;
}

// Lower-cases, in place, the ASCII capitals of the NUL-terminated Shift-JIS
// `text`, passing over each lead byte together with the byte after it.
void LowerString(char* text);

// ToSingleByte for every code, indexed by the code; derived at compile time
// from ascii_fold_table and kana_fold_table.
extern const std::array<CharCode, 65536> single_byte_table;

inline CharCode ToSingleByte(CharCode code) { return single_byte_table[code]; }

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_FOLD_H_
