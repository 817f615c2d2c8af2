// KOTOSAGU_FORMAT end to end: the rows of line, vimgrep and json over small
// files in every encoding, each match's fields derived from the text with
// its match marked, the JSON read back by Python's json; the program's own
// texts and the summary in those forms; and the setting refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/expect_run.h"
#include "testing/iconv_text.h"
#include "testing/json_rows.h"
#include "testing/program_under_test.h"
#include "testing/pty.h"
#include "testing/same_output.h"
#include "testing/sjis.h"
#include "testing/subprocess.h"
#include "testing/temp_dir.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

// `utf8` converted by iconv to `to`.
std::string Convert(const std::string& utf8, const char* to) {
  std::optional<std::string> out = testing::IconvText(utf8, to, "UTF-8");
  if (!out) ADD_FAILURE() << "no " << to << " form: " << Escape(utf8);
  return out.value_or("");
}

// An encoding a file is written in, and the KOTOSAGU_ENCODING it is read
// with (null: unset).
struct Form {
  const char* name;
  const char* iconv;
  std::string mark;
  const char* setting;
};
const Form kForms[] = {
    {"code page 932", "CP932", "", nullptr},
    {"UTF-8, judged", "UTF-8", "", "auto"},
    {"UTF-8, marked", "UTF-8", "\xEF\xBB\xBF", "utf-8"},
    {"UTF-16LE, marked, judged", "UTF-16LE", "\xFF\xFE", "auto"},
    {"UTF-16BE", "UTF-16BE", "", "utf-16be"},
    {"EUC-JP", "EUC-JP", "", "euc-jp"},
};

// What a row shows, derived from a text whose matches are marked with [
// and ], and where the file is binary, from where it is judged so: a
// match's fields are counted in the text, its offsets in the encoded file.
struct Row {
  bool binary = false;
  long line = 0, column = 0, end_line = 0;
  size_t offset = 0, end_offset = 0;
  std::string text, lines;  // UTF-8, line breaks as \n
};

const char kCut[] = "\xE2\x80\xA6";  // …

// The characters of UTF-8 `text`, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& characters, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += characters[i];
  return out;
}

// The rows of `marked`, whose binary part starts at `binary_at` (npos: none)
// of the text without marks; and that text.
std::vector<Row> RowsOf(const std::string& marked, const Form& form, std::string* plain,
                        size_t binary_at = std::string::npos) {
  std::vector<Row> rows;
  std::vector<size_t> opens, closes;
  plain->clear();
  for (char c : marked) {
    if (c == '[') {
      opens.push_back(plain->size());
    } else if (c == ']') {
      closes.push_back(plain->size());
    } else {
      *plain += c;
    }
  }
  auto offset_of = [&](size_t at) {
    return form.mark.size() + Convert(plain->substr(0, at), form.iconv).size();
  };
  for (size_t m = 0; m < opens.size(); ++m) {
    const size_t begin = opens[m], end = closes[m];
    Row row;
    if (begin > binary_at) {
      row.binary = true;
      rows.push_back(row);
      break;
    }
    const size_t line_start = plain->rfind('\n', begin == 0 ? 0 : begin - 1);
    const size_t from = begin == 0 || line_start == std::string::npos ? 0 : line_start + 1;
    size_t to = plain->find('\n', end);
    if (to == std::string::npos) to = plain->size();
    if (to > from && (*plain)[to - 1] == '\r') --to;
    auto breaks = [](std::string text) {
      for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
      return text;
    };
    row.line = 1 + static_cast<long>(std::count(plain->begin(), plain->begin() + begin, '\n'));
    row.end_line = 1 + static_cast<long>(std::count(plain->begin(), plain->begin() + end, '\n'));
    row.column = 1 + static_cast<long>(begin - from);
    row.offset = offset_of(begin);
    row.end_offset = offset_of(end);
    row.text = breaks(plain->substr(begin, end - begin));
    const std::vector<std::string> before = Characters(plain->substr(from, begin - from));
    const std::vector<std::string> after = Characters(plain->substr(end, to - end));
    const std::vector<std::string> whole = Characters(plain->substr(from, to - from));
    if (whole.size() <= 1000 || row.line != row.end_line) {
      row.lines = breaks(plain->substr(from, to - from));
    } else {
      // A long line: 100 characters each side of the match.
      row.lines =
          (before.size() > 100 ? kCut : "") +
          Joined(before, before.size() - std::min<size_t>(100, before.size()), before.size()) +
          row.text + Joined(after, 0, std::min<size_t>(100, after.size())) +
          (after.size() > 100 ? kCut : "");
    }
    rows.push_back(row);
  }
  return rows;
}

// The JSON lines of `out`, read by Python's json, each object as one line
// of its fields, its strings in hex.
std::string Hex(const std::string& text);
std::string ReadJson(const std::string& out) {
  std::string read;
  for (const testing::JsonRow& row : testing::ReadJsonRows(out)) {
    read += row.type;
    if (row.type == "match") {
      read += " " + Hex(row.path) + " " + std::to_string(row.line) + " " +
              std::to_string(row.column) + " " + std::to_string(row.end_line) + " " +
              std::to_string(row.offset) + " " + std::to_string(row.end_offset) + " " +
              Hex(row.text) + " " + Hex(row.lines);
    } else if (row.type == "binary") {
      read += " " + Hex(row.path);
    } else if (row.type == "message") {
      read += " " + Hex(row.text);
    } else {
      read += " " + std::to_string(row.files) + " " + std::to_string(row.bytes) + " " +
              std::to_string(row.matches);
    }
    read += "\n";
  }
  return read;
}

std::string Hex(const std::string& text) {
  std::string hex;
  for (unsigned char c : text) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string LineBreaksShown(std::string text) {
  for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\xE2\x86\xB5");
  return text;
}

TEST(TextFormsTest, EachRowShowsWhereItsMatchIsInEveryEncoding) {
  struct Case {
    std::string what, marked, search;
    size_t binary_at = std::string::npos;  // in the text without marks
  };
  std::string long_line;
  for (int i = 0; i < 2400; ++i) long_line += "あ";
  long_line += "[バス]";
  for (int i = 0; i < 2598; ++i) long_line += "い";
  const std::vector<Case> cases = {
      {"within a line", "市営[バス]に乗る\n次の行\n", "バス"},
      {"across a line feed", "京都の市営[バ\nス]に乗る\n", "バス"},
      {"across CR LF", "京都の市営[バ\r\nス]に乗る\r\n", "ばす"},
      {"a space inside", "x\n[バ ス]停\n", "バス"},
      {"half-width kana with a voiced mark", "乗り場\n[ﾊﾞｽ]停\n", "バス"},
      {"at the start and the end of a line", "[バス]停\n東口の[ばす]\n", "バス"},
      {"two on one line", "[ばす]と[バス]と\n", "バス"},
      {"a line of 5,000 characters", "前\n" + long_line + "\n後\n", "バス"},
      // A control byte on line 2 judges the file binary: the match after it
      // is the file's one report of line 0.
      {"a binary file", "[バス]\n\x01\n[バス]\n", "バス", 8},
  };
  TempDir dir;
  for (const Case& c : cases) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(c.what + ", " + form.name);
      std::string plain;
      const std::vector<Row> rows = RowsOf(c.marked, form, &plain, c.binary_at);
      dir.Write("f.txt", form.mark + Convert(plain, form.iconv));
      std::string line_rows, vimgrep_rows, json_rows;
      for (const Row& row : rows) {
        if (row.binary) {
          line_rows += "C:.\\f.txt (0): binary file matches\n";
          vimgrep_rows += "C:.\\f.txt:0:0:binary file matches\n";
          json_rows += "binary " + Hex(testing::HostText("C:.\\f.txt")) + "\n";
          continue;
        }
        line_rows += "C:.\\f.txt (" + std::to_string(row.end_line) +
                     "): " + LineBreaksShown(row.lines) + "\n";
        vimgrep_rows += "C:.\\f.txt:" + std::to_string(row.line) + ":" +
                        std::to_string(row.column) + ":" +
                        row.lines.substr(0, row.lines.find('\n')) + "\n";
        json_rows += "match " + Hex(testing::HostText("C:.\\f.txt")) + " " +
                     std::to_string(row.line) + " " + std::to_string(row.column) + " " +
                     std::to_string(row.end_line) + " " + std::to_string(row.offset) + " " +
                     std::to_string(row.end_offset) + " " + Hex(row.text) + " " + Hex(row.lines) +
                     "\n";
      }
      const size_t size = form.mark.size() + Convert(plain, form.iconv).size();
      json_rows += "summary 1 " + std::to_string(size) + " " + std::to_string(rows.size()) + "\n";
      RunOptions options;
      options.env = {"LC_ALL=C.UTF-8"};
      if (form.setting != nullptr)
        options.env.push_back(std::string("KOTOSAGU_ENCODING=") + form.setting);
      for (const char* format : {"line", "vimgrep"}) {
        RunOptions with = options;
        with.env.push_back(std::string("KOTOSAGU_FORMAT=") + format);
        testing::ExpectRun(dir.path(), {c.search, "c:."},
                           format[0] == 'l' ? line_rows : vimgrep_rows, 0, with);
      }
      options.env.push_back("KOTOSAGU_FORMAT=json");
      options.cwd = dir.path();
      RunResult json = testing::RunKotosagu(testing::HostArgs({c.search, "c:."}), options);
      EXPECT_EQ(json.status, 0);
      EXPECT_EQ(json.err, "");
      EXPECT_TRUE(testing::SameOutput(ReadJson(json.out), json_rows)) << Escape(json.out);
    }
  }
}

TEST(TextFormsTest, TheProgramsOwnTextsAreUtf8AndTheSettingIsRefusedAsTheOthersAre) {
  TempDir dir;
  dir.Write("f.txt", testing::Sjis("市営バス\n"));
  const std::string bad_spec = "\aファイル名の指定が不正です";
  const std::string bad_drives = "\aドライブ名の指定が不正です";
  const std::string stopped = "\n処理を中断しました";
  const std::string hint =
      "kotosagu: a drive entry is a drive letter and a colon, then a directory: c:. for the "
      "working directory, z:/home/me from the root\n";
  const struct {
    std::string what;
    std::vector<std::string> args;
    std::string keys;
    std::string line_out, err;  // standard output of line and vimgrep
    int status;
  } cases[] = {
      {"a file-name specification refused", {"バス", "/+", "c:."}, "", bad_spec, "", 2},
      {"a drive list refused", {"バス", "xx"}, "", bad_drives, hint, 2},
      {"q", {"バス", "c:."}, "q", stopped, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* format : {"line", "vimgrep", "LINE"}) {
      RunOptions options;
      options.env = {"LC_ALL=C.UTF-8", std::string("KOTOSAGU_FORMAT=") + format};
      options.stdin_data = c.keys;
      testing::ExpectRun(dir.path(), c.args, c.line_out, c.err, c.status, options);
    }
    RunOptions options;
    options.env = {"LC_ALL=C.UTF-8", "KOTOSAGU_FORMAT=json"};
    options.stdin_data = c.keys;
    options.cwd = dir.path();
    RunResult json = testing::RunKotosagu(testing::HostArgs(c.args), options);
    EXPECT_EQ(json.status, c.status);
    std::string text = c.line_out;
    text.erase(0, 1);  // the bell, or the line feed that sets the text apart
    EXPECT_EQ(ReadJson(json.out),
              "message " + Hex(text) + "\n" + (c.keys.empty() ? "" : "summary 0 0 0\n"));
  }

  // The default form, whatever names it; a value that names no form.
  RunOptions unset;
  unset.env = {"LC_ALL=C.UTF-8"};
  unset.cwd = dir.path();
  const RunResult plain = testing::RunKotosagu(testing::HostArgs({"バス", "c:."}), unset);
  EXPECT_EQ(plain.out, testing::HostText("C:.\\f.txt (1)\n"));
  for (const char* format : {"", "dos", "DOS"}) {
    RunOptions options = unset;
    options.env.push_back(std::string("KOTOSAGU_FORMAT=") + format);
    const RunResult run = testing::RunKotosagu(testing::HostArgs({"バス", "c:."}), options);
    EXPECT_EQ(Escape(run.out), Escape(plain.out)) << format;
    EXPECT_EQ(run.status, 0);
  }
  const struct {
    std::string variable, value, must_be;
  } refused[] = {
      {"KOTOSAGU_FORMAT", "csv", "dos, line, vimgrep or json"},
      {"KOTOSAGU_FORMAT", "line ", "dos, line, vimgrep or json"},
      {"KOTOSAGU_COLOR", "yes", "auto, never or always"},
  };
  for (const auto& r : refused) {
    RunOptions options;
    options.env = {"LC_ALL=C.UTF-8", r.variable + "=" + r.value};
    testing::ExpectRun(
        dir.path(), {"バス", "c:."}, "",
        "kotosagu: " + r.variable + " is \"" + r.value + "\"; it must be " + r.must_be + "\n", 2,
        options);
  }
}

// Into a pipe the rows are the text's exact UTF-8, its control characters
// and tabs as they are, in colour only where KOTOSAGU_COLOR=always asks:
// the path, the line number and each line of the match marked.
TEST(TextFormsTest, ColourWhereAskedAndTheTextAsItIsIntoAPipe) {
  TempDir dir;
  dir.Write("f.txt", testing::Sjis("x\t\x1b[2J市営ﾊﾞ\r\nｽ停\n"));
  const std::string red = "\x1b[1;31m", off = "\x1b[0m";
  const std::string path = "\x1b[35m" + testing::HostText("C:.\\f.txt") + off;
  const std::string plain_line = "C:.\\f.txt (2): x\t\x1b[2J市営ﾊﾞ\xE2\x86\xB5ｽ停\n";
  const struct {
    const char* format;
    const char* colour;  // null: KOTOSAGU_COLOR unset
    std::string out;
  } cases[] = {
      {"line", nullptr, plain_line},
      {"line", "never", plain_line},
      {"line", "auto", plain_line},
      {"line", "always",
       path + " (\x1b[32m2" + off + "): x\t\x1b[2J市営" + red + "ﾊﾞ" + off + "\xE2\x86\xB5" + red +
           "ｽ" + off + "停\n"},
      {"vimgrep", "always",
       path + ":\x1b[32m1" + off + ":\x1b[32m13" + off + ":x\t\x1b[2J市営" + red + "ﾊﾞ" + off +
           "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + ", KOTOSAGU_COLOR " + (c.colour ? c.colour : "unset"));
    RunOptions options;
    options.env = {"LC_ALL=C.UTF-8", std::string("KOTOSAGU_FORMAT=") + c.format};
    if (c.colour != nullptr) options.env.push_back(std::string("KOTOSAGU_COLOR=") + c.colour);
    testing::ExpectRun(dir.path(), {"バス", "c:."}, c.out, 0, options);
  }
}

// On a terminal: colour unless NO_COLOR is set and not empty, or
// KOTOSAGU_COLOR says otherwise; and every control character of the file's
// text shown as "?", a tab as a space, so that nothing in a file drives the
// terminal.
TEST(TextFormsTest, OnATerminalColourAsAskedAndNoControlOfTheText) {
  // A Windows console under Wine shows the text between sequences of its
  // own, and the colours by the same sequences as they were written: there
  // the text is compared without any, and the colour looked for.
  const bool windows = testing::UnderTest().windows;
  TempDir dir;
  // (Short, so that the line fits the 80 columns of Wine's console.)
  dir.Write("f.txt", testing::Sjis("\tb\x1b]0;t\x07\rバス\x1b[2J\x7f\n"));
  const std::string shown = " b?]0;t??";
  const std::string rest = "?[2J?\r\n";
  const std::string red = "\x1b[1;31mバス\x1b[0m";
  const std::string marked = "\x1b[35mC:.\\f.txt\x1b[0m (\x1b[32m1\x1b[0m): " + shown + red + rest;
  const std::string unmarked = "C:.\\f.txt (1): " + shown + "バス" + rest;
  const struct {
    std::vector<std::string> env;
    bool colour;
  } cases[] = {
      {{}, true},
      {{"NO_COLOR="}, true},
      {{"NO_COLOR=1"}, false},
      {{"KOTOSAGU_COLOR=never"}, false},
      {{"NO_COLOR=1", "KOTOSAGU_COLOR=always"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = testing::KotosaguEnvironment("C.UTF-8");
    env.push_back("KOTOSAGU_FORMAT=line");
    env.insert(env.end(), c.env.begin(), c.env.end());
    SCOPED_TRACE(c.env.empty() ? "no setting" : c.env.back());
    // From the folder, so that the row is short.
    std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path()};
    for (const std::string& word : testing::KotosaguCommand({"バス", "c:."}))
      command.push_back(word);
    testing::PtyResult run = testing::RunOnPty(command, env, "");
    EXPECT_EQ(run.status, 0);
    auto relative = [](std::string screen) {
      const std::string drive = std::string(1, testing::UnderTest().drive) + ":.";
      for (size_t at = 0; (at = screen.find(drive, at)) != std::string::npos; at += 3) {
        screen.replace(at, 3, "C:.");
      }
      return screen;
    };
    if (!windows) {
      EXPECT_EQ(Escape(relative(run.screen)), Escape(c.colour ? marked : unmarked));
      continue;
    }
    EXPECT_EQ(Escape(relative(testing::ScreenText(run.screen))), Escape(unmarked));
    EXPECT_EQ(run.screen.find(red) != std::string::npos, c.colour) << Escape(run.screen);
  }
}

// A path that is not UTF-8 (a Shift-JIS name) is given as its bytes, in
// base64; the row's text is UTF-8 all the same.
TEST(TextFormsTest, APathThatIsNotUtf8IsGivenAsItsBytes) {
  KOTOSAGU_POSIX_ONLY("a file name of bytes that are not UTF-8");
  TempDir dir;
  const std::string name = testing::Sjis("バス.txt");
  dir.Write(name, testing::Sjis("市営バス\n"));
  RunOptions options;
  options.env = {"LC_ALL=C.UTF-8", "KOTOSAGU_FORMAT=json"};
  options.cwd = dir.path();
  RunResult run = testing::RunKotosagu({"バス", "c:."}, options);
  const std::vector<testing::JsonRow> rows = testing::ReadJsonRows(run.out);
  ASSERT_EQ(rows.size(), 2u) << Escape(run.out);
  EXPECT_NE(run.out.find("\"path_bytes\""), std::string::npos);
  EXPECT_EQ(Escape(rows[0].path), Escape("C:.\\" + name));
  EXPECT_EQ(rows[0].text, "バス");
}

// A real client: vim reads the vimgrep rows into its quickfix list, and at
// each entry its cursor stands on the match's first character, in files of
// Shift-JIS, UTF-8 and UTF-16LE, as vim decodes them.
TEST(TextFormsTest, VimJumpsFromEachVimgrepRowToItsMatch) {
  KOTOSAGU_POSIX_ONLY("vim reads the rows on the host");
  if (testing::Run({"/bin/sh", "-c", "command -v vim"}).status != 0) {
    GTEST_SKIP() << "needs vim (Debian: apt-get install vim)";
  }
  const struct {
    const char* name;
    std::string marked;
    const Form& form;
  } files[] = {
      {"a_sjis.txt", "漢字の行\n東口の[ﾊﾞｽ]乗り場と[バス]\n", kForms[0]},
      {"b_utf8.txt", "前の行\n市営[バス]に乗る、[ﾊﾞｽ]停\nx\t𠮷野家の[ばす]\n", kForms[1]},
      {"c_utf16.txt", "aaa\r\nえき[バ\r\nス]\r\n𠮷[バス]\r\n", kForms[3]},
  };
  TempDir dir;
  std::string expected;
  for (const auto& f : files) {
    std::string plain;
    for (const Row& row : RowsOf(f.marked, f.form, &plain)) {
      expected += std::string(f.name) + ":" + std::to_string(row.line) + ":" +
                  std::to_string(row.column) + ":" + Characters(row.text)[0] + "\n";
    }
    dir.Write(f.name, f.form.mark + Convert(plain, f.form.iconv));
  }
  RunOptions options;
  options.env = {"LC_ALL=C.UTF-8", "KOTOSAGU_PATHS=host", "KOTOSAGU_ENCODING=auto",
                 "KOTOSAGU_FORMAT=vimgrep"};
  options.stdout_path = dir.path() + "/rows";
  RunResult search = testing::RunKotosagu({"バス", dir.path() + "/"}, options);
  ASSERT_EQ(search.status, 0) << search.err;
  dir.Write("check.vim",
            "set encoding=utf-8 fileencodings=ucs-bom,utf-8,cp932\n"
            "cgetfile " +
                dir.path() +
                "/rows\n"
                "let out = []\n"
                "for i in range(1, len(getqflist()))\n"
                "  execute 'cc' i\n"
                "  call add(out, expand('%:t') . ':' . line('.') . ':' . col('.') . ':' .\n"
                "      \\ strcharpart(getline('.')[col('.') - 1 :], 0, 1))\n"
                "endfor\n"
                "call writefile(out, '" +
                dir.path() +
                "/got')\n"
                "qall!\n");
  RunResult vim = testing::Run({"/usr/bin/env", "vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
                                "-S", dir.path() + "/check.vim"});
  EXPECT_EQ(vim.status, 0) << vim.out << vim.err;
  RunResult got = testing::Run({"/bin/cat", dir.path() + "/got"});
  EXPECT_TRUE(testing::SameOutput(got.out, expected));
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 7);
}

}  // namespace
}  // namespace kotosagu
