// KOTOSAGU_ENCODING end to end: files in each encoding, marked or judged
// by their bytes, found as their code page 932 text would be; trees made
// from a seed, searched as code page 932 and again re-encoded file by
// file; and real Japanese text in EUC-JP and UTF-8 against its code page
// 932 copy. The bytes under test come from the C library's iconv, or are
// written out where no encoder writes them.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/expect_run.h"
#include "testing/iconv_text.h"
#include "testing/json_rows.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"
#include "testing/sjis.h"
#include "testing/subprocess.h"
#include "testing/temp_dir.h"
#include "testing/tree_maker.h"
#include "text/fold.h"
#include "text/pattern.h"

namespace kotosagu {
namespace {

using testing::ExpectRun;
using testing::IconvText;
using testing::RunOptions;
using testing::RunResult;
using testing::Sjis;
using testing::TempDir;

constexpr size_t kWindow = 64 * 1024;  // the bytes auto judges, from the first of 0x80 or more
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kLeMark = "\xFF\xFE";
const std::string kBeMark = "\xFE\xFF";

// UTF-8 text in another encoding, for text that has a form there.
std::string In(const char* encoding, const std::string& utf8) {
  std::optional<std::string> out = IconvText(utf8, encoding, "UTF-8");
  if (!out) ADD_FAILURE() << "no " << encoding << " form: " << testing::Escape(utf8);
  return out.value_or("");
}
std::string Le(const std::string& utf8) { return In("UTF-16LE", utf8); }
std::string Be(const std::string& utf8) { return In("UTF-16BE", utf8); }
std::string Euc(const std::string& utf8) { return In("EUC-JP", utf8); }

// Where the bytes auto judges start: the first of 0x80 or more.
size_t FirstHighByte(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

// Whether the window auto judges in `bytes` is valid UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF), a character cut by the
// window's end counting as valid.
bool WindowIsUtf8(const std::string& bytes) {
  size_t p = FirstHighByte(bytes);
  const size_t end = std::min(bytes.size(), p + kWindow);
  while (p < end) {
    unsigned b = static_cast<unsigned char>(bytes[p]);
    size_t size = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : 4;
    if (b >= 0x80 && (b < 0xC2 || b > 0xF4)) return false;
    for (size_t i = 1; i < size; ++i) {
      if (p + i == end) return end < bytes.size();
      unsigned c = static_cast<unsigned char>(bytes[p + i]);
      unsigned low = 0x80, high = 0xBF;
      if (i == 1 && b == 0xE0) low = 0xA0;
      if (i == 1 && b == 0xED) high = 0x9F;
      if (i == 1 && b == 0xF0) low = 0x90;
      if (i == 1 && b == 0xF4) high = 0x8F;
      if (c < low || c > high) return false;
    }
    p += size;
  }
  return true;
}

// Whether EUC-JP `bytes` are sure to be judged EUC-JP by auto: their window
// holds a byte 0xFD or 0xFE (the second byte of a JIS X 0208 character in
// cell 0x7D or 0x7E, as 京, 時 or 方), which is neither valid UTF-8 nor
// valid code page 932, alone or as a second byte.
bool SurelyJudgedEucJp(const std::string& bytes) {
  size_t at = FirstHighByte(bytes);
  const size_t end = std::min(bytes.size(), at + kWindow);
  for (size_t i = at; i < end; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0xFD || b == 0xFE) return true;
  }
  return false;
}

RunOptions Utf8Locale(std::vector<std::string> env) {
  RunOptions options;
  options.env = {"LC_ALL=C.UTF-8"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  return options;
}

TEST(EncodingsTest, ReadsEachFileInTheEncodingSetOrShownByItsBytes) {
  struct File {
    std::string name;
    std::string bytes;
  };
  struct Case {
    std::string what;
    const char* setting;  // null: KOTOSAGU_ENCODING unset
    std::vector<File> files;
    std::string search;  // UTF-8, in a UTF-8 locale
    std::string out;
    int status;
    std::string err;
  };
  std::vector<Case> cases;
  auto add = [&cases](std::string what, const char* setting, std::vector<File> files,
                      std::string search, std::string out, int status, std::string err = "") {
    cases.push_back({what, setting, files, search, out, status, err});
  };
  const std::string bus_line2 = "C:.\\f.txt (2)\n";
  // Every name of every setting, ASCII case ignored, on a file in its
  // encoding.
  for (const char* setting : {"", "cp932", "CP932", "shift_jis", "Shift-JIS", "sjis", "SJIS"}) {
    add("code page 932", setting, {{"f.txt", Sjis("市営\nﾊﾞｽ")}}, "バス", bus_line2, 0);
  }
  add("code page 932", nullptr, {{"f.txt", Sjis("市営\nﾊﾞｽ")}}, "バス", bus_line2, 0);
  for (const char* setting : {"utf-8", "UTF8", "Utf-8"}) {
    add("UTF-8", setting, {{"f.txt", "市営\nばす"}}, "バス", bus_line2, 0);
    add("UTF-8, marked", setting, {{"f.txt", kUtf8Mark + "市営\nばす"}}, "バス", bus_line2, 0);
  }
  for (const char* setting : {"utf-16le", "UTF16LE"}) {
    add("UTF-16LE", setting, {{"f.txt", Le("市営\nバス")}}, "ﾊﾞｽ", bus_line2, 0);
    add("UTF-16LE, marked", setting, {{"f.txt", kLeMark + Le("市営\nバス")}}, "ﾊﾞｽ", bus_line2, 0);
  }
  for (const char* setting : {"utf-16be", "utf16BE"}) {
    add("UTF-16BE", setting, {{"f.txt", Be("市営\nばす")}}, "バス", bus_line2, 0);
    add("UTF-16BE, marked", setting, {{"f.txt", kBeMark + Be("市営\nばす")}}, "バス", bus_line2, 0);
  }
  for (const char* setting : {"euc-jp", "EUCJP"}) {
    add("EUC-JP", setting, {{"f.txt", Euc("京都の市営\nバス")}}, "ばす", bus_line2, 0);
    // Kana alone are valid code page 932 too: the setting reads them as
    // EUC-JP all the same.
    add("EUC-JP kana", setting, {{"f.txt", Euc("x\nバス")}}, "バス", bus_line2, 0);
  }
  for (const char* setting : {"auto", "AUTO"}) {
    add("auto, code page 932", setting, {{"f.txt", Sjis("市営\nﾊﾞｽ")}}, "バス", bus_line2, 0);
  }
  for (const char* setting : {"latin1", "utf-32", "auto ", "shift jis", "utf_8"}) {
    add("not a setting", setting, {{"f.txt", "abc\n"}}, "abc", "", 2,
        "kotosagu: KOTOSAGU_ENCODING is \"" + std::string(setting) +
            "\"; it must be cp932, utf-8, utf-16le, utf-16be, euc-jp or auto\n");
  }

  // Auto, by mark: the mark is not text, and names the encoding whatever
  // the bytes after it would pass for.
  add("UTF-8 mark", "auto", {{"f.txt", kUtf8Mark + "ﾊﾞｽ停\n"}, {"g.txt", kUtf8Mark + "バス"}},
      "バス", "C:.\\f.txt (1)\nC:.\\g.txt (1)\n", 0);
  add("UTF-16LE as Notepad saves it", "auto",
      {{"memo.txt", kLeMark + Le("メモ帳で\r\n保存した\r\n市営バスの時刻\r\n")}}, "ばす",
      "C:.\\memo.txt (3)\n", 0);
  add("UTF-16BE mark", "auto", {{"f.txt", kBeMark + Be("市営\r\nﾊﾞｽ")}}, "バス", "C:.\\f.txt (2)\n",
      0);
  // ASCII alone is valid in each, whichever it is judged.
  add("UTF-16LE mark, ASCII", "auto", {{"f.txt", kLeMark + Le("x\nabc")}}, "ABC",
      "C:.\\f.txt (2)\n", 0);
  // Auto, by the bytes.
  add("UTF-8 without a mark", "auto", {{"f.txt", "市営\nばす"}, {"g.txt", "abc\nxyz\nﾊﾞｽ"}}, "バス",
      "C:.\\f.txt (2)\nC:.\\g.txt (3)\n", 0);
  add("EUC-JP with kanji", "auto", {{"f.txt", Euc("京都の時刻表\n市営バス\n")}}, "ﾊﾞｽ", bus_line2,
      0);
  // EUC-JP kana alone are valid code page 932 (half-width kana): read so,
  // ･ﾐ･ｹ is no バス.
  add("EUC-JP kana only", "auto", {{"f.txt", Euc("x\nバス\n")}}, "バス", "", 1);
  add("EUC-JP kana only, read as code page 932", "auto", {{"f.txt", Euc("x\nバス\n")}}, "･ﾐ･ｹ",
      bus_line2, 0);

  // Combining sound marks are passed over as the half-width ones are.
  add("combining voiced mark", "auto",
      {{"f.txt", "x\nハ\u3099ス\n"}, {"g.txt", kLeMark + Le("ハ\u3099\nス")}}, "バス",
      "C:.\\f.txt (2)\nC:.\\g.txt (2)\n", 0);
  add("combining voiced mark, unvoiced search", "auto", {{"f.txt", "x\nハ\u3099ス\n"}}, "ハス",
      bus_line2, 0);
  add("combining semi-voiced mark", "utf-8", {{"f.txt", "x\nハ\u309Aス\n"}}, "パス", bus_line2, 0);
  // The ideographic space is passed over as a space is.
  add("ideographic space", "auto",
      {{"f.txt", "x\nバ\u3000ス\n"}, {"g.txt", kBeMark + Be("バ\u3000\u3000\nス")}}, "バス",
      "C:.\\f.txt (2)\nC:.\\g.txt (2)\n", 0);
  // A match across line breaks, on the line where it ends.
  add("across lines in UTF-16LE", "auto", {{"f.txt", kLeMark + Le("市営ﾊﾞ\r\n\r\nｽに乗る\r\n")}},
      "バス", "C:.\\f.txt (3)\n", 0);
  add("across lines in UTF-16BE", "utf-16be", {{"f.txt", Be("バ\nス\nバ\n\nス")}}, "バス",
      "C:.\\f.txt (2)\nC:.\\f.txt (5)\n", 0);

  // Binary: the next match after a C1 control or an invalid sequence is
  // line 0, and the scan ends there; a bell or an escape is text.
  const std::string two = "C:.\\f.txt (1)\nC:.\\f.txt (0)\n";
  add("C1 control in UTF-8", "auto", {{"f.txt", "バス\n\u0085\nバス\nバス"}}, "バス", two, 0);
  add("C1 control in UTF-16LE", "auto", {{"f.txt", kLeMark + Le("バス\n\u009b\nバス")}}, "バス",
      two, 0);
  add("C0 control in UTF-16BE", "auto", {{"f.txt", kBeMark + Be("バス\n\x01\nバス")}}, "バス", two,
      0);
  add("DEL in UTF-8", "auto", {{"f.txt", kUtf8Mark + "バス\n\x7f\nバス"}}, "バス", two, 0);
  add("bell and escape in UTF-16LE", "auto",
      {{"f.txt", kLeMark + Le("バス\n\x07\x1b\x08\x05\nバス")}}, "バス",
      "C:.\\f.txt (1)\nC:.\\f.txt (3)\n", 0);
  add("overlong UTF-8 after a mark", "auto", {{"f.txt", kUtf8Mark + "バス\n\xC0\xAF\nバス"}},
      "バス", two, 0);
  add("lone surrogate in UTF-16LE", "auto",
      {{"f.txt", kLeMark + Le("バス\n") + std::string("\x00\xDC", 2) + Le("\nバス")}}, "バス", two,
      0);
  add("UTF-16BE cut in its last unit", "utf-16be", {{"f.txt", Be("バス\nバス") + "\x30"}}, "バス",
      "C:.\\f.txt (1)\nC:.\\f.txt (2)\n", 0);
  add("bad half-width kana in EUC-JP", "euc-jp",
      {{"f.txt", Euc("バス\n") + "\x8E\xE0" + Euc("\nバス")}}, "バス", two, 0);
  {
    // Judged UTF-8 by the window, which the invalid byte is beyond.
    std::string long_line;
    for (int i = 0; i < 22000; ++i) long_line += "あ";
    add("invalid UTF-8 beyond the judged window", "auto",
        {{"f.txt", long_line + "\nバス\n\xFF\nバス"}}, "バス", "C:.\\f.txt (2)\nC:.\\f.txt (0)\n",
        0);
  }
  {
    // A file without a mark is read as UTF-8 on trial, its matches held
    // until its window is through: a trial given up (too many matches, a
    // control byte, a byte that is not UTF-8, before or after the ASCII
    // the window starts after, in the first read block or a later one)
    // leaves the output as it was.
    std::string many, many_lines;
    for (int line = 1; line <= 5000; ++line) {
      many += "ばす\n";
      many_lines += "C:.\\f.txt (" + std::to_string(line) + ")\n";
    }
    const std::string zero = "C:.\\f.txt (0)\n";
    add("UTF-8, more matches than a trial holds", "auto", {{"f.txt", many}}, "バス", many_lines, 0);
    add("UTF-8, a control byte after many matches", "auto", {{"f.txt", many + "\x01" + "バス"}},
        "バス", many_lines + zero, 0);
    const std::string ascii(40000, 'x');
    std::string kana;  // 60,000 bytes of UTF-8
    for (int i = 0; i < 20000; ++i) kana += "あ";
    const std::string in_window = ascii + "\nバス\n" + kana + "\x01\nバス\n";
    add("UTF-8 after ASCII, a control byte in a later block", "auto", {{"f.txt", in_window}},
        "バス", "C:.\\f.txt (2)\n" + zero, 0);
    add("UTF-8 after ASCII, matches on either side of a later block", "auto",
        {{"f.txt", ascii + "\nバス\n" + kana + kana + "\nバス\n"}}, "バス",
        "C:.\\f.txt (2)\nC:.\\f.txt (4)\n", 0);
    const std::string sjis_late = ascii + "\nバス\n" + kana + Sjis("\nバス\n");
    add("not UTF-8 in a later block: code page 932", "auto", {{"f.txt", sjis_late}}, "バス",
        "C:.\\f.txt (4)\n", 0);
    add("a control byte in the ASCII before the window", "auto", {{"f.txt", "\x01x\nバス\n"}},
        "バス", zero, 0);
  }
  {
    // A window that the last byte of its 64 KiB fills, E3 (the first byte
    // of a three-byte character): the character it starts is cut by the
    // file's end where the file ends there (code page 932, no バス in it),
    // and counts as valid where one byte more follows (UTF-8). The window
    // starts at the file's first byte, whose first read block it fills, or
    // after a line of ASCII, and goes through the trial as UTF-8 or, given
    // up at a C1 control, through the judgement.
    for (const std::string ascii : {"", "x\n"}) {
      for (const std::string text : {"バス\n", "バス\n\u0085\n"}) {
        std::string window = ascii + text;
        window.resize(ascii.size() + kWindow - 1, 'a');
        window += "\xE3";
        const std::string what = "window just full, " +
                                 std::string(ascii.empty() ? "" : "after ASCII, ") +
                                 (text.size() > 7 ? "judged, " : "on trial, ");
        add(what + "the file ending there", "auto", {{"f.txt", window}}, "バス", "", 1);
        add(what + "a byte after it", "auto", {{"f.txt", window + "b"}}, "バス",
            ascii.empty() ? "C:.\\f.txt (1)\n" : bus_line2, 0);
      }
    }
  }

  {
    // Characters cut by the ends of the read blocks, 64 KiB each: of the
    // file where the setting is fixed, of the text after the mark where
    // auto settles on it.
    auto at = [](std::string text, size_t offset, const std::string& tail) {
      text.resize(offset, 'x');
      return text + tail;
    };
    std::string euc = at(Euc("京\n"), 65535, Euc("バス\n"));
    euc = at(euc, 131071, Euc("ばす\n"));
    std::string utf8 = at("京\n", 65534, "バス\n");
    utf8 = at(utf8, 131070, "ばす\n");
    const std::string lines23 = "C:.\\f.txt (2)\nC:.\\f.txt (3)\n";
    for (const char* setting : {"auto", "euc-jp"}) {
      add("EUC-JP across read blocks", setting, {{"f.txt", euc}}, "バス", lines23, 0);
    }
    for (const char* setting : {"auto", "utf-8"}) {
      add("UTF-8 across read blocks", setting, {{"f.txt", utf8}}, "バス", lines23, 0);
    }
    // A surrogate pair across the cut at 65536 after the mark (auto), or at
    // 65534 (the file's first block, less the mark).
    const std::vector<File> pairs = {
        {"a.txt", kLeMark + at(Le("京\n"), 65534, Le("𠮷\n"))},
        {"b.txt", kLeMark + at(Le("京\n"), 65532, Le("𠮷\n"))},
    };
    for (const char* setting : {"auto", "utf-16le"}) {
      add("UTF-16LE surrogates across read blocks", setting, pairs, "𠮷",
          "C:.\\a.txt (2)\nC:.\\b.txt (2)\n", 0);
    }
  }

  // A character code page 932 cannot write: searched for where files may
  // be Unicode, and found only in Unicode files; never in a code page 932
  // file holding the bytes it takes in decoded text, nor in an EUC-JP one.
  const std::vector<File> yoshi = {
      {"a_utf8.txt", "𠮷野家\n"},
      {"b_utf16.txt", kLeMark + Le("x\n𠮷野家")},
      {"c_cp932.txt", std::string("\x85\x88\x86\x97\x86\xB7\n")},
      {"d_euc.txt", Euc("京都の時刻表\n") + "\x8F\xAB\xB1\n"},
      {"e_utf16be.txt", kBeMark + Be("x\ny\n𠮷")},
  };
  add("𠮷 under auto", "auto", yoshi, "𠮷",
      "C:.\\a_utf8.txt (1)\nC:.\\b_utf16.txt (2)\nC:.\\e_utf16be.txt (3)\n", 0);
  add("𠮷 under utf-16be", "utf-16be", {{"f.txt", Be("x\n𠮷")}}, "𠮷", bus_line2, 0);
  add("𠮷 under utf-16le", "utf-16le", {{"f.txt", Le("x\n𠮷")}}, "𠮷", bus_line2, 0);
  add("𠮷 under utf-8", "utf-8", {{"f.txt", "x\n𠮷\n"}}, "𠮷", bus_line2, 0);
  // é is in JIS X 0212, which EUC-JP holds after 0x8F and code page 932 not.
  add("é under auto", "auto",
      {{"a.txt", "café\n"}, {"b.txt", Euc("京都の時刻表\ncaf") + "\x8F\xAB\xB1\n"}}, "é",
      "C:.\\a.txt (1)\n", 0);
  for (const char* setting : {static_cast<const char*>(nullptr), "cp932", "euc-jp"}) {
    add("𠮷 refused", setting, yoshi, "𠮷", "", 2,
        "kotosagu: the search string holds U+20BB7, which Shift-JIS cannot write\n");
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ", KOTOSAGU_ENCODING " +
                 (c.setting ? "\"" + std::string(c.setting) + "\"" : "unset") + ", search " +
                 c.search);
    TempDir dir;
    for (const File& f : c.files) dir.Write(f.name, f.bytes);
    RunOptions options = Utf8Locale(
        c.setting ? std::vector<std::string>{"KOTOSAGU_ENCODING=" + std::string(c.setting)}
                  : std::vector<std::string>{});
    ExpectRun(dir.path(), {c.search, "c:."}, c.out, c.err, c.status, options);
  }
}

// A character code page 932 cannot write is one character wherever it is
// read, and equal only to itself: é in a UTF-8 and a UTF-16LE file, beside
// a code page 932 file that holds 0x86 0xE9, a pair that code page leaves
// unassigned (a unit of its own there, and the last of the three units of
// é's form in decoded text). A search string given as bytes (the C locale)
// is code page 932, whatever those bytes are in decoded text.
TEST(EncodingsTest, ACharacterOfItsOwnIsOneCharacterEqualOnlyToItself) {
  TempDir dir;
  dir.Write("a_utf8.txt", "a\xC3\xA9\n");
  dir.Write("b_utf16.txt", kLeMark + Le("a\u00E9\n"));
  dir.Write("c_cp932.txt", "a\x86\xE9\n");
  auto lines = [](const std::string& name, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "C:.\\" + name + " (1)\n";
    return out;
  };
  const struct {
    std::string what, locale, search, out;
  } cases[] = {
      // The empty pattern matches at every character: a and é, a and the pair.
      {"the empty pattern", "C", "",
       lines("a_utf8.txt", 2) + lines("b_utf16.txt", 2) + lines("c_cp932.txt", 2)},
      {"é typed", "C.UTF-8", "\xC3\xA9", lines("a_utf8.txt", 1) + lines("b_utf16.txt", 1)},
      // Search strings given as bytes, last.
      {"the pair as bytes", "C", "\x86\xE9", lines("c_cp932.txt", 1)},
      {"the bytes of the form of é", "C", "\x85\x80\x86\x81\x86\xE9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.locale == "C" && !c.search.empty()) {
      KOTOSAGU_POSIX_ONLY("search strings given as bytes (an argument on Windows is Unicode)");
    }
    RunOptions options;
    options.env = {"LC_ALL=" + c.locale, "KOTOSAGU_ENCODING=auto"};
    ExpectRun(dir.path(), {c.search, "c:."}, c.out, c.out.empty() ? 1 : 0, options);
  }
}

// The search string typed in a UTF-8 locale is written by the one table of
// both hosts, whatever converter the host has: ¢ as 0x81 0x91, U+F8F0 as no
// code page 932 character, and a tag character (U+E0001) left out where no
// Unicode file is read, a character of its own where one is.
TEST(EncodingsTest, TheSearchStringIsWrittenByOneTableOnEveryHost) {
  TempDir dir;
  dir.Write("a_cp932.txt", "100\x81\x91\nab\n");
  dir.Write("b_utf8.txt", "x\uF8F0\na\U000E0001b\n");
  const struct {
    const char* what;
    std::string search;
    const char* setting;  // null: not set
    std::string out, err;
    int status;
  } cases[] = {
      {"¢", "¢", nullptr, "C:.\\a_cp932.txt (1)\n", "", 0},
      {"U+F8F0", "\uF8F0", nullptr, "",
       "kotosagu: the search string holds U+F8F0, which Shift-JIS cannot write\n", 2},
      {"U+F8F0 under auto", "\uF8F0", "auto", "C:.\\b_utf8.txt (1)\n", "", 0},
      {"a tag", "a\U000E0001b", nullptr, "C:.\\a_cp932.txt (2)\n", "", 0},
      {"a tag under auto", "a\U000E0001b", "auto", "C:.\\b_utf8.txt (2)\n", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options = Utf8Locale(
        c.setting ? std::vector<std::string>{"KOTOSAGU_ENCODING=" + std::string(c.setting)}
                  : std::vector<std::string>{});
    ExpectRun(dir.path(), {c.search, "c:."}, c.out, c.err, c.status, options);
  }
}

// The forms a file of the generated trees is written in the second time.
enum class Form { kCp932, kUtf8, kUtf8Mark, kUtf16Le, kUtf16Be, kEucJp, kCount };
const char* const kFormNames[] = {"CP932",    "UTF-8",    "UTF-8 marked",
                                  "UTF-16LE", "UTF-16BE", "EUC-JP"};

// Pieces of code page 932 text (given as UTF-8), each character of which
// comes back the same from code page 932 through Unicode, and has an
// EUC-JP form: kana, kanji, half-width kana, full-width letters, line ends
// and spaces. 京, 時 and 方 end in 0xFD or 0xFE in EUC-JP.
const std::vector<std::string> kPieces = {
    "abc", "ab",   "c",        "xyz ",   " ",    "\n",   "\r\n",    "A B C", "ＡＢＣ", "検索",
    "ア",  "ｱ",    "あいう",   "データ", "ﾃﾞｰﾀ", "ﾃﾞ",   "ｰﾀ",      "a",     "\t",     "京都",
    "の",  "時刻", "時刻\r\n", "表",     "方向", "入口", "漢字",    "かな",  "カナ",   "ｶﾅ",
    "　",  "バス", "ﾊﾞｽ",      "停",     "ぱ",   "ﾊﾟ",   "Ｋａｎａ"};

// The trees made of them: the files' code page 932 text, with now and then
// a byte that judges a file binary, a file across the end of the first
// read block and the judged window, and files long past that window.
testing::TreeShape TextTreeShape() {
  testing::TreeShape shape;
  shape.pieces = kPieces;
  shape.binary_bytes = std::string("\x00\x01\x7f", 3);
  shape.binary_odds = 300;
  shape.top_entries = 30;
  shape.entries = 12;
  shape.depth = 2;
  shape.kinds = 10;
  shape.spread = 9;
  shape.across = "abc\n検索の時刻\r\n表abc";
  shape.past_window = true;
  return shape;
}

// `cp932` in `form`, where auto is sure to judge it so; nothing otherwise
// (code page 932 text that passes for UTF-8, EUC-JP that passes for code
// page 932).
std::optional<std::string> Reencoded(const std::string& cp932, Form form) {
  if (form == Form::kCp932) {
    if (WindowIsUtf8(cp932) && FirstHighByte(cp932) < cp932.size()) return std::nullopt;
    return cp932;
  }
  std::optional<std::string> utf8 = IconvText(cp932, "UTF-8", "CP932");
  if (!utf8) {
    ADD_FAILURE() << "no Unicode form: " << testing::Escape(cp932.substr(0, 200));
    return std::nullopt;
  }
  switch (form) {
    case Form::kUtf8:
      return utf8;
    case Form::kUtf8Mark:
      return kUtf8Mark + *utf8;
    case Form::kUtf16Le:
      return kLeMark + Le(*utf8);
    case Form::kUtf16Be:
      return kBeMark + Be(*utf8);
    default: {
      std::optional<std::string> euc = IconvText(*utf8, "EUC-JP", "UTF-8");
      if (!euc || (FirstHighByte(*euc) < euc->size() && !SurelyJudgedEucJp(*euc))) {
        return std::nullopt;
      }
      return euc;
    }
  }
}

// A file of a tree written twice, and the form of its copy.
struct CodedFile {
  std::string path;  // below plain/ and coded/, "t/" first
  std::string text;  // its code page 932 text
  Form form;
};

// The tree of `seed` written twice in `dir`: as code page 932 in plain/, and
// file by file in a form at random in coded/ (where auto could take the
// text for another, the next form). Gives each file and its copy's form.
std::vector<CodedFile> WriteTreeTwice(std::uint32_t seed, TempDir& dir) {
  testing::TreeMaker tree(seed, TextTreeShape());
  tree.Plan();
  dir.MakeDir("plain");
  dir.MakeDir("coded");
  for (const std::string& folder : tree.folders) {
    dir.MakeDir("plain/" + folder);
    dir.MakeDir("coded/" + folder);
  }
  std::vector<CodedFile> files;
  for (const auto& [path, text] : tree.files) {
    dir.Write("plain/" + path, text);
    size_t first = tree.Below(static_cast<size_t>(Form::kCount));
    for (size_t i = 0; i < static_cast<size_t>(Form::kCount); ++i) {
      auto form = static_cast<Form>((first + i) % static_cast<size_t>(Form::kCount));
      if (std::optional<std::string> bytes = Reencoded(text, form)) {
        dir.Write("coded/" + path, *bytes);
        files.push_back({path, text, form});
        break;
      }
    }
  }
  return files;
}

// Searches the tree in `cwd` with KOTOSAGU_ENCODING `encoding` (null: not
// set) on `threads` threads.
RunResult RunTree(const std::string& cwd, const std::vector<std::string>& args,
                  const char* encoding, const char* threads) {
  RunOptions options = Utf8Locale({std::string("KOTOSAGU_THREADS=") + threads});
  if (encoding != nullptr) options.env.push_back(std::string("KOTOSAGU_ENCODING=") + encoding);
  options.cwd = cwd;
  return testing::RunKotosagu(testing::HostArgs(args), options);
}

TEST(EncodingsTest, ReencodedTreesGiveWhatCodePage932Gives) {
  // Each piece's characters come back the same through Unicode, and EUC-JP
  // writes them all: else the trees could differ in their text.
  for (const std::string& piece : kPieces) {
    ASSERT_EQ(testing::Utf8(Sjis(piece)), piece);
    ASSERT_EQ(IconvText(Euc(piece), "UTF-8", "EUC-JP").value_or(""), piece);
  }
  const bool windows = testing::UnderTest().windows;
  const std::vector<std::vector<std::string>> searches = {
      {"abc", "c:t"},
      {"検索", "/-*.exe", "c:t"},
      {"ﾃﾞｰﾀ", "/*", "c:t"},           // half-width kana, found in データ too
      {"時刻表", "c:t"},               // across pieces and the line ends between them
      {"ｶﾅ", "/+*.exe;*.dat", "c:t"},  // かな, カナ and ｶﾅ
      {"ばす停", "c:t"},
  };
  std::vector<int> made(static_cast<size_t>(Form::kCount), 0);
  for (std::uint32_t seed = 1; seed <= (windows ? 2u : 5u); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    for (const CodedFile& file : WriteTreeTwice(seed, dir)) ++made[static_cast<size_t>(file.form)];
    const std::string plain = dir.path() + "/plain";
    const std::string coded = dir.path() + "/coded";
    for (const auto& args : searches) {
      SCOPED_TRACE("search " + args[0]);
      RunResult want = RunTree(plain, args, nullptr, "1");
      EXPECT_NE(want.out, "");
      for (const char* threads : {"1", "8"}) {
        RunResult got = RunTree(coded, args, "auto", threads);
        EXPECT_TRUE(testing::SameOutput(got.out, want.out)) << threads << " threads";
        EXPECT_EQ(testing::Escape(got.err), testing::Escape(want.err)) << threads << " threads";
        EXPECT_EQ(got.status, want.status) << threads << " threads";
      }
    }
  }
  for (size_t form = 0; form < made.size(); ++form) {
    EXPECT_GT(made[form], 0) << "no file written as " << kFormNames[form];
  }
}

// A match as the second way finds it: the file's code page 932 text read
// a character at a time as code points, each folded to its unit and
// compared as the matcher compares units, from scratch.
struct FoundMatch {
  bool binary = false;
  std::int64_t line = 0, column = 0, end_line = 0, offset = 0, end_offset = 0;
  std::string text;  // UTF-8, CR LF as LF
};

// The matches of `search` in `cp932`, a file written in `form`, with their
// offsets in that form.
std::vector<FoundMatch> FindMatches(const std::string& cp932, Form form,
                                    const std::string& search) {
  const std::string pattern = CompilePattern(Sjis(search));
  const std::optional<std::string> utf32 = IconvText(cp932, "UTF-32LE", "CP932");
  std::vector<FoundMatch> found;
  if (!utf32) {
    ADD_FAILURE() << "no Unicode form";
    return found;
  }
  const size_t mark = form == Form::kUtf8Mark                            ? 3
                      : form == Form::kUtf16Le || form == Form::kUtf16Be ? 2
                                                                         : 0;
  std::int64_t offset = static_cast<std::int64_t>(mark), line = 1, column = 1;
  size_t pos = 0, at = 0;
  FoundMatch match;
  std::vector<char32_t> matched;
  for (size_t i = 0; i * 4 < utf32->size(); ++i) {
    const auto* u = reinterpret_cast<const unsigned char*>(utf32->data() + i * 4);
    const char32_t cp = u[0] | u[1] << 8 | u[2] << 16 | static_cast<char32_t>(u[3]) << 24;
    const auto b = static_cast<unsigned char>(cp932[at]);
    const size_t bytes = IsLeadByte(b) ? 2 : 1;
    const auto code =
        static_cast<CharCode>(bytes == 2 ? b << 8 | static_cast<unsigned char>(cp932[at + 1]) : b);
    at += bytes;
    std::int64_t size = form == Form::kCp932 ? static_cast<std::int64_t>(bytes)
                        : form == Form::kUtf16Le || form == Form::kUtf16Be ? (cp > 0xFFFF ? 4 : 2)
                        : form == Form::kEucJp                             ? (cp < 0x80 ? 1 : 2)
                        : cp < 0x80                                        ? 1
                        : cp < 0x800                                       ? 2
                        : cp < 0x10000                                     ? 3
                                                                           : 4;
    const std::int64_t utf8 = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    // The unit: none for spaces and line ends, the sound marks and the
    // controls; the controls but bell and escape judge the text binary.
    std::string unit;
    if (cp == '\n' || cp == '\t' || cp == '\r' || cp == ' ' || cp == 0xFF9E || cp == 0xFF9F) {
    } else if (cp < 0x20 || cp == 0x7F) {
      line = 0;
    } else {
      CharCode half = bytes == 2 ? ToSingleByte(code) : code;
      if (half != code || bytes == 1) {
        if (half != 0x20) unit = std::string(1, static_cast<char>(ToLowerCode(half)));
      } else {
        unit = std::string(cp932, at - 2, 2);
      }
    }
    if (!unit.empty()) {
      if (pattern.compare(pos, unit.size(), unit) == 0) {
        pos += unit.size();
      } else {
        pos = pattern.compare(0, unit.size(), unit) == 0 ? unit.size() : 0;
      }
      if (pos == unit.size()) {
        match = FoundMatch();
        match.line = line;
        match.column = column;
        match.offset = offset;
        matched.clear();
      }
    }
    if (pos > 0 || !unit.empty()) matched.push_back(cp);
    if (!unit.empty() && pos == pattern.size()) {
      pos = 0;
      match.binary = line == 0;
      match.end_line = line;
      match.end_offset = offset + size;
      std::u32string text(matched.begin(), matched.end());
      for (size_t cr; (cr = text.find(U"\r\n")) != std::u32string::npos;) text.erase(cr, 1);
      std::string utf32_text(reinterpret_cast<const char*>(text.data()), text.size() * 4);
      match.text = IconvText(utf32_text, "UTF-8", "UTF-32LE").value_or("");
      found.push_back(match);
      if (match.binary) break;
    }
    offset += size;
    if (cp == '\n') {
      if (line != 0) ++line;
      column = 1;
    } else {
      column += utf8;
    }
  }
  return found;
}

TEST(EncodingsTest, TheRowsOfReencodedTreesSayWhereTheirMatchesAre) {
  // The json rows of each tree, re-encoded file by file, against the
  // default form's rows of the code page 932 tree, against the vimgrep
  // rows, and field by field against the matches a second way finds, on
  // one thread and on many.
  KOTOSAGU_POSIX_ONLY("the trees' paths as the host writes them");
  const std::vector<std::vector<std::string>> searches = {
      {"abc", "c:t"},    {"検索", "/-*.exe", "c:t"}, {"ﾃﾞｰﾀ", "/*", "c:t"},
      {"時刻表", "c:t"}, {"ばす停", "c:t"},
  };
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    // Each file's text and form, by the path a row gives it.
    std::map<std::string, std::pair<std::string, Form>> files;
    for (const CodedFile& file : WriteTreeTwice(seed, dir)) {
      std::string shown = "C:T" + file.path.substr(1);
      std::replace(shown.begin(), shown.end(), '/', '\\');
      files[shown] = {file.text, file.form};
    }
    const std::string plain = dir.path() + "/plain";
    const std::string coded = dir.path() + "/coded";
    for (const auto& args : searches) {
      SCOPED_TRACE("search " + args[0]);
      const RunResult want = RunTree(plain, args, nullptr, "1");
      for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        RunOptions options = Utf8Locale({std::string("KOTOSAGU_THREADS=") + threads,
                                         "KOTOSAGU_ENCODING=auto", "KOTOSAGU_FORMAT=json"});
        options.cwd = coded;
        const RunResult json = testing::RunKotosagu(args, options);
        options.env.back() = "KOTOSAGU_FORMAT=vimgrep";
        const RunResult vimgrep = testing::RunKotosagu(args, options);
        EXPECT_EQ(json.status, want.status);
        std::string lines, vimgrep_prefixes;
        std::map<std::string, std::vector<FoundMatch>> found;
        std::map<std::string, size_t> taken;
        size_t compared = 0;
        for (const testing::JsonRow& row : testing::ReadJsonRows(json.out)) {
          if (row.type == "summary") continue;
          lines += row.path + " (" + std::to_string(row.type == "match" ? row.end_line : 0) + ")\n";
          vimgrep_prefixes +=
              row.path + ":" + std::to_string(row.line) + ":" + std::to_string(row.column) + ":\n";
          auto file = files.find(row.path);
          ASSERT_NE(file, files.end()) << row.path;
          if (found.count(row.path) == 0) {
            found[row.path] = FindMatches(file->second.first, file->second.second, args[0]);
          }
          const std::vector<FoundMatch>& matches = found[row.path];
          const size_t i = taken[row.path]++;
          ASSERT_LT(i, matches.size()) << row.path;
          const FoundMatch& m = matches[i];
          SCOPED_TRACE(row.path + ", match " + std::to_string(i) + ", " +
                       kFormNames[static_cast<size_t>(file->second.second)]);
          EXPECT_EQ(row.type, m.binary ? "binary" : "match");
          if (m.binary) continue;
          EXPECT_EQ(row.line, m.line);
          EXPECT_EQ(row.column, m.column);
          EXPECT_EQ(row.end_line, m.end_line);
          EXPECT_EQ(row.offset, m.offset);
          EXPECT_EQ(row.end_offset, m.end_offset);
          EXPECT_EQ(testing::Escape(row.text), testing::Escape(m.text));
          ++compared;
        }
        // The default form's rows, line for line.
        EXPECT_TRUE(testing::SameOutput(lines, want.out));
        std::string vimgrep_got;
        for (size_t from = 0, end; (end = vimgrep.out.find('\n', from)) != std::string::npos;
             from = end + 1) {
          const std::string row = vimgrep.out.substr(from, end - from);
          // Up to the third colon after the drive's.
          size_t colon = row.find(':', 2);
          colon = row.find(':', colon + 1);
          colon = row.find(':', colon + 1);
          vimgrep_got += row.substr(0, colon + 1) + "\n";
        }
        EXPECT_TRUE(testing::SameOutput(vimgrep_got, vimgrep_prefixes));
        EXPECT_GT(compared, 0u);
      }
    }
  }
}

// Whether the file at `path` holds a hole of `size` bytes at `at`, and no
// other before it, as SEEK_HOLE and SEEK_DATA find them; with `size` 0,
// whether it holds no hole at all.
bool HoleIn(const std::string& path, off_t at, off_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool holds = fstat(fd, &st) == 0;
  if (holds && size == 0) {
    holds = lseek(fd, 0, SEEK_HOLE) == st.st_size;
  } else if (holds) {
    holds = lseek(fd, 0, SEEK_HOLE) == at && lseek(fd, at, SEEK_DATA) == at + size;
  }
  close(fd);
  return holds;
}

TEST(EncodingsTest, AHoleIsJudgedAsTheZerosItHolds) {
  // A sparse file is judged, and read after, as the same bytes written out
  // are: the zeros of a hole in the judged window are bytes of the window,
  // and the bytes after the hole are too where the window goes on past it.
  // Each file is written sparse, its hole made by seeking past the end, and
  // dense, and each gives `out`. The holes start and end at 64 KiB, where
  // any file system that makes holes can.
  constexpr off_t kHoleStart = 64 * 1024;
  struct Case {
    std::string what;
    std::string before;  // kHoleStart bytes
    off_t hole;
    std::string after, search, out;
    int status;
  };
  const std::string ascii(kHoleStart - 6, 'a');
  const std::string found = "C:.\\f.txt (1)\n";
  const std::string zero = "C:.\\f.txt (0)\n";
  const std::vector<Case> cases = {
      // バス, zeros and FF: valid neither as UTF-8 nor as EUC-JP.
      {"FF after the hole", ascii + "バス", 8 << 10, "\xFF", "バス", "", 1},
      // 京都 in EUC-JP is not code page 932, but 81 40 after the hole (the
      // ideographic space in code page 932) is not EUC-JP.
      {"not EUC-JP after the hole", ascii + "aa" + Euc("京都"), 8 << 10, "\x81\x40", "京", "", 1},
      {"UTF-8 on either side of the hole", ascii + "バス", 8 << 10, "バス\n", "バス", found + zero,
       0},
      // The window ends in the hole: what comes after it is binary, judged
      // or not.
      {"a hole past the window's end", ascii + "バス", 128 << 10, "\xFF", "バス", found, 0},
      // Zeros before the window are ASCII, which judges the file binary.
      {"a hole before the window", ascii + "aaaaaa", 8 << 10, "バス\n", "バス", zero, 0},
  };
  TempDir dir;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.before.size(), static_cast<size_t>(kHoleStart));
    const std::string sparse = dir.Write("s" + std::to_string(i) + "/f.txt", c.before);
    int fd = open(sparse.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, c.hole, SEEK_END), kHoleStart + c.hole);
    ASSERT_EQ(write(fd, c.after.data(), c.after.size()), static_cast<ssize_t>(c.after.size()));
    close(fd);
    const std::string dense = dir.Write("d" + std::to_string(i) + "/f.txt",
                                        c.before + std::string(c.hole, '\0') + c.after);
    if (!HoleIn(sparse, kHoleStart, c.hole) || !HoleIn(dense, 0, 0)) {
      GTEST_SKIP() << "the file system of " << dir.path()
                   << " does not make (only) the holes it is asked to";
    }
    for (const std::string& path : {dense, sparse}) {
      SCOPED_TRACE(path == dense ? "dense" : "sparse");
      const std::string folder = path.substr(0, path.rfind('/'));
      ExpectRun(folder, {c.search, "c:."}, c.out, c.status, Utf8Locale({"KOTOSAGU_ENCODING=auto"}));
    }
  }
  // Of a hole past the window's end only the window's rest is gathered: one
  // of a tebibyte, to the file's end, reads as the one of 128 KiB above.
  KOTOSAGU_POSIX_ONLY("holes are read as zeros here");
  const std::string huge = dir.Write("t/f.txt", ascii + "バス");
  ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 40) + kHoleStart), 0);
  ExpectRun(dir.path() + "/t", {"バス", "c:."}, found, 0, Utf8Locale({"KOTOSAGU_ENCODING=auto"}));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Up to `size` bytes of `text` from `at`, in whole lines.
std::string Lines(const std::string& text, size_t at, size_t size) {
  size_t start = at == 0 ? 0 : text.find('\n', at);
  if (start == std::string::npos) return "";
  if (at != 0) ++start;
  size_t end = text.find('\n', std::min(text.size(), start + size));
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

TEST(EncodingsTest, RealTextReadsAsItsCodePage932Copy) {
  const std::string skk_path = "/usr/share/skk/SKK-JISYO.L";
  const std::string man_path = "/usr/share/man/ja/man1";
  struct stat st;
  if (stat(skk_path.c_str(), &st) != 0 || stat(man_path.c_str(), &st) != 0) {
    GTEST_SKIP() << "needs " << skk_path << " and " << man_path
                 << ": install the Debian packages skkdic and manpages-ja (where dpkg is set to "
                    "leave out /usr/share/man, allow /usr/share/man/ja first)";
  }
  TempDir dir;
  dir.MakeDir("orig");
  dir.MakeDir("copy");
  int kept_skk = 0, kept_man = 0;
  auto keep = [&](const std::string& name, const std::string& original, const char* encoding) {
    std::optional<std::string> copy = IconvText(original, "CP932", encoding);
    if (!copy) return false;  // a character code page 932 has not
    dir.Write("orig/" + name, original);
    dir.Write("copy/" + name, *copy);
    return true;
  };
  // The dictionary, EUC-JP: pieces of about 96 KiB from its start, middle
  // and end, each longer than the judged window and sure to be judged
  // EUC-JP.
  const std::string skk = ReadFile(skk_path);
  for (size_t at : {size_t{0}, skk.size() / 3, skk.size() * 2 / 3, skk.size() - 100 * 1024}) {
    std::string piece = Lines(skk, at, 96 * 1024);
    if (!SurelyJudgedEucJp(piece)) continue;
    kept_skk += keep("skk" + std::to_string(at) + ".txt", piece, "EUC-JP");
  }
  // Manual pages, UTF-8, until about 200 KiB.
  std::vector<std::string> names;
  if (DIR* d = opendir(man_path.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  size_t man_bytes = 0;
  for (const std::string& name : names) {
    std::string path = man_path + "/" + name;
    if (man_bytes > 200 * 1024 || name.size() < 4 || name.substr(name.size() - 3) != ".gz" ||
        lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    RunResult page = testing::Run({"/bin/gzip", "-dc", path});
    if (page.status != 0 || !WindowIsUtf8(page.out)) continue;
    if (keep(name.substr(0, name.size() - 3) + ".man", page.out, "UTF-8")) {
      ++kept_man;
      man_bytes += page.out.size();
    }
  }
  ASSERT_GE(kept_skk, 2) << "pieces of the dictionary that code page 932 writes";
  ASSERT_GE(kept_man, 2) << "manual pages that code page 932 writes";
  bool found = false;
  for (const char* word : {"辞書", "表示", "ファイル", "ｶﾅ", "かんじ", "漢字"}) {
    SCOPED_TRACE(word);
    RunOptions plain = Utf8Locale({});
    plain.cwd = dir.path() + "/copy";
    RunResult want = testing::RunKotosagu(testing::HostArgs({word, "/*", "c:."}), plain);
    RunOptions coded = Utf8Locale({"KOTOSAGU_ENCODING=auto"});
    coded.cwd = dir.path() + "/orig";
    RunResult got = testing::RunKotosagu(testing::HostArgs({word, "/*", "c:."}), coded);
    EXPECT_TRUE(testing::SameOutput(got.out, want.out));
    EXPECT_EQ(testing::Escape(got.err), testing::Escape(want.err));
    EXPECT_EQ(got.status, want.status);
    found |= want.status == 0;
  }
  EXPECT_TRUE(found) << "none of the words is in the text";
}

}  // namespace
}  // namespace kotosagu
