// The tables of text/decode/code_tables.cc against the C library's iconv, which
// they were written from: every code page 932 code each way, and every
// EUC-JP sequence through the decoder.
#include "text/decode/code_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "text/decode/cp932_unicode.h"
#include "text/decode/text_decoder.h"
#include "text/decoded_text.h"
#include "text/fold.h"
#include "text/own_characters.h"

namespace kotosagu {
namespace {

using testing::Escape;

// One iconv conversion, reused for every call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of `in` converted into `out`; false where any of it fails.
  bool Convert(const std::string& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[64];
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = buffer;
    std::size_t out_left = sizeof buffer;
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0 ||
        iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return false;
    }
    out.assign(buffer, static_cast<std::size_t>(out_at - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

std::string Utf32(char32_t code_point) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(code_point >> (8 * i) & 0xFF);
  return bytes;
}

// The one code point that `bytes` read as through `to_utf32`, or
// kNoCodePoint.
char32_t ReadOne(Converter& to_utf32, const std::string& bytes) {
  std::string out;
  if (!to_utf32.Convert(bytes, out) || out.size() != 4) return kNoCodePoint;
  char32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<unsigned char>(out[i]);
  return cp;
}

// What iconv gives for a character it takes but writes as no bytes at all,
// which is neither a code nor a refusal.
constexpr CharCode kWritesNothing = 0xFFFE;

// The code page 932 code that iconv writes for `code_point`, kNoCp932 where
// it refuses it, or kWritesNothing.
CharCode WriteOne(Converter& from_utf32, char32_t code_point) {
  std::string out;
  if (!from_utf32.Convert(Utf32(code_point), out) || out.size() > 2) return kNoCp932;
  if (out.empty()) return kWritesNothing;
  auto first = static_cast<unsigned char>(out[0]);
  return out.size() == 1 ? first
                         : static_cast<CharCode>(first << 8 | static_cast<unsigned char>(out[1]));
}

std::string CodeBytes(CharCode code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

bool IsCp932Lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

TEST(CodeTablesTest, Cp932ReadsAsIconvReadsIt) {
  Converter to_utf32("UTF-32LE", "CP932");
  ASSERT_TRUE(to_utf32.ok());
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(UnicodeFromCp932(static_cast<CharCode>(b)), ReadOne(to_utf32, CodeBytes(b))) << b;
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932Lead(lead)) continue;
    EXPECT_TRUE(IsLeadByte(static_cast<unsigned char>(lead))) << lead;
    for (unsigned second = 0x40; second <= 0xFC; ++second) {
      auto code = static_cast<CharCode>(lead << 8 | second);
      EXPECT_EQ(UnicodeFromCp932(code), ReadOne(to_utf32, CodeBytes(code))) << std::hex << code;
    }
  }
}

// Every scalar value writes as iconv writes it, but the tag characters
// U+E0000 to U+E007F, which iconv takes and writes as nothing: the table
// has no code for them, and they must be the only ones iconv drops.
TEST(CodeTablesTest, UnicodeWritesAsIconvWritesIt) {
  Converter from_utf32("CP932", "UTF-32LE");
  ASSERT_TRUE(from_utf32.ok());
  int mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    CharCode expected = WriteOne(from_utf32, cp);
    if (cp >= 0xE0000 && cp <= 0xE007F) {
      EXPECT_EQ(expected, kWritesNothing) << "U+" << std::hex << static_cast<unsigned>(cp);
      EXPECT_EQ(Cp932FromUnicode(cp), kNoCp932) << "U+" << std::hex << static_cast<unsigned>(cp);
      continue;
    }
    CharCode code = Cp932FromUnicode(cp);
    if (code != expected && ++mismatches <= 20) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " writes " << code
                    << ", iconv " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The form of text/own_characters.h stays apart from code page 932 text
// only while no character is spelled with its leads, either way.
TEST(CodeTablesTest, OwnLeadsHoldNoCharacter) {
  Converter to_utf32("UTF-32LE", "CP932");
  ASSERT_TRUE(to_utf32.ok());
  for (unsigned lead : {unsigned{kOwnFirstLead}, unsigned{kOwnNextLead}}) {
    EXPECT_TRUE(IsLeadByte(static_cast<unsigned char>(lead)));
    for (unsigned second = 0x40; second <= 0xFC; ++second) {
      auto code = static_cast<CharCode>(lead << 8 | second);
      EXPECT_EQ(UnicodeFromCp932(code), kNoCodePoint) << std::hex << code;
      EXPECT_EQ(ReadOne(to_utf32, CodeBytes(code)), kNoCodePoint) << std::hex << code;
    }
  }
  const std::uint16_t* table = Cp932FromUnicodeTable();
  for (unsigned cp = 0; cp < 0x10000; ++cp) {
    unsigned lead = table[cp] >> 8;
    EXPECT_TRUE(lead != kOwnFirstLead && lead != kOwnNextLead) << std::hex << cp;
  }
}

// What the decoder makes of `in`, the whole of an EUC-JP file.
std::string DecodeEucJp(const std::string& in) {
  TextDecoder decoder;
  decoder.Start(Encoding::kEucJp);
  std::string out(TextDecoder::RoomFor(in.size()), '\0');
  auto* at = reinterpret_cast<unsigned char*>(&out[0]);
  std::size_t n = decoder.Decode(reinterpret_cast<const unsigned char*>(in.data()), in.size(), at);
  n += decoder.Finish(at + n);
  out.resize(n);
  return out;
}

// The code point held by `text` where it is one character in its own form,
// else kNoCodePoint.
char32_t OwnCodePoint(const std::string& text) {
  if (text.size() != kOwnCharacterSize) return kNoCodePoint;
  auto at = [&](int i) { return static_cast<unsigned char>(text[i]); };
  if (at(0) != kOwnFirstLead || at(2) != kOwnNextLead || at(4) != kOwnNextLead) return kNoCodePoint;
  if ((at(1) & at(3) & at(5) & 0x80) == 0) return kNoCodePoint;
  return static_cast<char32_t>((at(1) & 0x7F) << 14 | (at(3) & 0x7F) << 7 | (at(5) & 0x7F));
}

// The decoder reads EUC-JP as iconv does, each sequence in its own file.
// Where iconv reads a character, the decoder writes it as code page 932
// text that reads back as the same code point, or in its own form where
// code page 932 has none; a C1 control, or a sequence iconv does not read,
// becomes kBinaryByte first.
//
// One difference is intended. A JIS X 0208 character is written as its
// Shift-JIS code, arithmetically from the row and cell, and code page 932
// reads some of those codes as other code points than EUC-JP does: EUC-JP
// A1C1 reads U+301C in the C library but is written 81 60, which code page
// 932 reads as U+FF5E. That is the code iconv's CP932 writes for U+301C
// too, so for JIS X 0208 the decoder's bytes must be those of iconv
// EUC-JP to UTF-32 to CP932.
TEST(CodeTablesTest, EucJpDecodesAsIconvReadsIt) {
  Converter euc_to_utf32("UTF-32LE", "EUC-JP");
  Converter from_utf32("CP932", "UTF-32LE");
  ASSERT_TRUE(euc_to_utf32.ok());
  ASSERT_TRUE(from_utf32.ok());
  // The difference itself, as the C library has it.
  EXPECT_EQ(ReadOne(euc_to_utf32, "\xA1\xC1"), U'\u301C');
  EXPECT_EQ(WriteOne(from_utf32, U'\u301C'), 0x8160);
  EXPECT_EQ(UnicodeFromCp932(0x8160), U'\uFF5E');
  EXPECT_EQ(DecodeEucJp("\xA1\xC1"), "\x81\x60");
  std::vector<std::string> sequences;
  for (unsigned b = 0; b < 256; ++b) sequences.push_back(std::string(1, static_cast<char>(b)));
  for (unsigned b = 0; b < 256; ++b) sequences.push_back({'\x8E', static_cast<char>(b)});
  for (unsigned first = 0xA1; first <= 0xFE; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      sequences.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
  }
  for (unsigned first = 0xA1; first <= 0xFE; ++first) {
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
      sequences.push_back({'\x8F', static_cast<char>(first), static_cast<char>(second)});
    }
  }
  int jis0208 = 0, written_apart = 0, failures = 0;
  for (const std::string& in : sequences) {
    std::string out = DecodeEucJp(in);
    char32_t cp = ReadOne(euc_to_utf32, in);
    auto first = static_cast<unsigned char>(in[0]);
    bool failed;
    if (cp == kNoCodePoint || (cp >= 0x80 && cp <= 0x9F)) {
      failed = out.empty() || static_cast<unsigned char>(out[0]) != kBinaryByte;
    } else if (in.size() == 2 && first >= 0xA1) {
      ++jis0208;
      std::string expected = CodeBytes(WriteOne(from_utf32, cp));
      failed = out != expected;
      if (!failed && UnicodeFromCp932(WriteOne(from_utf32, cp)) != cp) ++written_apart;
    } else {
      char32_t back = OwnCodePoint(out);
      if (back == kNoCodePoint && (out.size() == 1 || out.size() == 2)) {
        back = UnicodeFromCp932(
            out.size() == 1 ? static_cast<unsigned char>(out[0])
                            : static_cast<CharCode>(static_cast<unsigned char>(out[0]) << 8 |
                                                    static_cast<unsigned char>(out[1])));
      }
      failed = back != cp;
    }
    if (failed && ++failures <= 20) {
      ADD_FAILURE() << Escape(in) << " decodes as " << Escape(out) << ", iconv reads U+" << std::hex
                    << static_cast<unsigned>(cp);
    }
  }
  EXPECT_EQ(failures, 0);
  // The C library's JIS X 0208, and the few characters it reads apart from
  // code page 932 (U+301C, U+2016, U+2212 and the like).
  EXPECT_EQ(jis0208, 6879);
  EXPECT_GT(written_apart, 0);
}

}  // namespace
}  // namespace kotosagu
