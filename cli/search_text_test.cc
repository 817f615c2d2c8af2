#include "cli/search_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/escape.h"
#include "testing/sjis.h"
#include "text/encoding.h"
#include "text/search_source.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::Sjis;

// The argument as POSIX gives it: its bytes, typed in a UTF-8 locale or not.
SearchArgument Typed(const std::string& bytes, bool utf8_locale, bool quote = false) {
  SearchArgument argument;
  argument.bytes = bytes;
  argument.utf8_locale = utf8_locale;
  argument.quote_refused = quote;
  return argument;
}

// The argument as Windows gives it: Unicode.
SearchArgument Wide(const std::u32string& unicode) {
  SearchArgument argument;
  argument.unicode = unicode;
  return argument;
}

constexpr bool kUtf8Locale = true;
constexpr bool kCLocale = false;

const SearchSource kRaw = SearchSource::kRaw;
const SearchSource kConverted = SearchSource::kConverted;
const Encoding kCp932 = Encoding::kCp932;
const Encoding kAuto = Encoding::kAuto;

TEST(SearchTextTest, WritesBytesAsTheyAreAndUnicodeByTheTable) {
  const std::string bus = Sjis("バス");
  const struct {
    const char* what;
    SearchArgument argument;
    Encoding encoding;
    std::string text;
    SearchSource source;
  } cases[] = {
      // Raw Shift-JIS from a script (not valid UTF-8), in either locale,
      // and valid UTF-8 in the C locale: bytes as they are, under every
      // setting.
      {"raw bytes, UTF-8 locale", Typed(bus, kUtf8Locale), kCp932, bus, kRaw},
      {"raw bytes, UTF-8 locale, auto", Typed(bus, kUtf8Locale), kAuto, bus, kRaw},
      {"raw bytes, C locale", Typed(bus, kCLocale), kCp932, bus, kRaw},
      {"UTF-8 é, C locale", Typed("café", kCLocale), kCp932, "café", kRaw},
      {"UTF-8 é, C locale, auto", Typed("café", kCLocale), kAuto, "café", kRaw},
      {"the empty string", Typed("", kUtf8Locale), kCp932, "", kConverted},
      // Valid UTF-8 in a UTF-8 locale, written by the table.
      {"UTF-8 バス", Typed("バス", kUtf8Locale), kCp932, bus, kConverted},
      {"UTF-8 バス, auto", Typed("バス", kUtf8Locale), kAuto, bus, kConverted},
      // é where Unicode files are read: a character of its own (0x85 0x80,
      // 0x86 0x81, 0x86 0xE9).
      {"é, auto", Typed("café", kUtf8Locale), kAuto, "caf\x85\x80\x86\x81\x86\xE9", kConverted},
      {"é, utf-16le", Typed("café", kUtf8Locale), Encoding::kUtf16Le, "caf\x85\x80\x86\x81\x86\xE9",
       kConverted},
      // A tag character (U+E0001): left out where no Unicode file is read;
      // else a character of its own (0x85 0xB8, 0x86 0x80, 0x86 0x81).
      {"tag", Typed("a\U000E0001z", kUtf8Locale), kCp932, "az", kConverted},
      {"tag, euc-jp", Typed("a\U000E0001z", kUtf8Locale), Encoding::kEucJp, "az", kConverted},
      {"tag, auto", Typed("a\U000E0001z", kUtf8Locale), kAuto, "a\x85\xB8\x86\x80\x86\x81z",
       kConverted},
      {"tag, utf-8", Typed("a\U000E0001z", kUtf8Locale), Encoding::kUtf8,
       "a\x85\xB8\x86\x80\x86\x81z", kConverted},
      // A C1 control where Unicode files are read: left out, as every
      // control is, and never a NUL that would end the string there.
      {"C1 control, auto", Typed("a\u0080zzz", kUtf8Locale), kAuto, "azzz", kConverted},
      // Ⅰ, which code page 932 holds twice, in the table's one form, 0x87 0x54.
      {"Ⅰ", Typed("Ⅰ", kUtf8Locale), kCp932, "\x87\x54", kConverted},
      {"Ⅰ, auto", Typed("Ⅰ", kUtf8Locale), kAuto, "\x87\x54", kConverted},
      // Unicode as Windows gives it, written by the same table: ¢ as 0x81
      // 0x91, ¥ as 0x5C, Ⅰ as 0x87 0x54; U+F8F0 where Unicode files are read
      // as a character of its own (0x85 0x83, 0x86 0xF1, 0x86 0xF0); a tag
      // left out.
      {"wide ¢", Wide(U"\u00A2"), kCp932, "\x81\x91", kConverted},
      {"wide ¥", Wide(U"\u00A5"), kCp932, "\x5C", kConverted},
      {"wide Ⅰ", Wide(U"\u2160"), kCp932, "\x87\x54", kConverted},
      {"wide U+F8F0, auto", Wide(U"a\uF8F0"), kAuto, "a\x85\x83\x86\xF1\x86\xF0", kConverted},
      {"wide tag", Wide(U"a\U000E0001z"), kCp932, "az", kConverted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SearchText search = ReadSearchText(c.argument, c.encoding);
    EXPECT_FALSE(search.refused.has_value());
    EXPECT_EQ(Escape(search.text), Escape(c.text));
    EXPECT_EQ(search.source == kRaw ? "raw" : "converted", c.source == kRaw ? "raw" : "converted");
  }
}

TEST(SearchTextTest, RefusesTheFirstCharacterTheTableLacksWhereNoUnicodeFileIsRead) {
  const struct {
    const char* what;
    SearchArgument argument;
    Encoding encoding;
    char32_t code;
    std::string shown;  // what the message quotes
  } cases[] = {
      {"é", Typed("café", kUtf8Locale), kCp932, 0xE9, ""},
      {"é, euc-jp", Typed("café", kUtf8Locale), Encoding::kEucJp, 0xE9, ""},
      // Quoted as typed where the console asks, the first of two.
      {"é, quoted", Typed("café😀", kUtf8Locale, true), kCp932, 0xE9, "é"},
      // A tag is left out, not refused; the character after the tags is
      // no tag.
      {"tag then é", Typed("\U000E007Fé", kUtf8Locale), kCp932, 0xE9, ""},
      {"after the tags", Typed("\U000E0080", kUtf8Locale), kCp932, 0xE0080, ""},
      // Unicode as Windows gives it: U+F8F0, and a lone surrogate, which the
      // wide command line may hold; neither is quoted.
      {"wide U+F8F0", Wide(U"a\uF8F0"), kCp932, 0xF8F0, ""},
      {"wide lone surrogate", Wide(std::u32string(1, char32_t{0xD800})), kCp932, 0xD800, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SearchText search = ReadSearchText(c.argument, c.encoding);
    ASSERT_TRUE(search.refused.has_value());
    EXPECT_EQ(static_cast<unsigned>(search.refused->code), static_cast<unsigned>(c.code));
    EXPECT_EQ(Escape(search.refused->shown), Escape(c.shown));
    EXPECT_EQ(search.text, "");
  }
}

}  // namespace
}  // namespace kotosagu
