#include "cli/match_rows.h"

#include <algorithm>
#include <cstdio>

#include "cli/terminal_text.h"
#include "cli/utf8.h"
#include "text/decode/code_points.h"
#include "text/decode/cp932_unicode.h"
#include "text/fold.h"

namespace kotosagu {
namespace {

// SGR sequences, as grep colours its rows.
const char kPathColour[] = "\x1b[35m";     // magenta
const char kNumberColour[] = "\x1b[32m";   // green
const char kMatchColour[] = "\x1b[1;31m";  // bold red
const char kNoColour[] = "\x1b[0m";
const char kLineBreak[] = "\xE2\x86\xB5";  // ↵, a line break inside a row

// Appends `text`, UTF-8, as a terminal shows it where `style` says it is
// one: each control character as "?", a tab as a space.
void AppendText(const RowStyle& style, std::string_view text, std::string* out) {
  if (!style.terminal) {
    *out += text;
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\t') {
      *out += ' ';
    } else if (b < 0x20 || b == 0x7F) {
      *out += '?';
    } else if (b == 0xC2 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      *out += '?';  // a C1 control
      ++i;
    } else {
      *out += text[i];
    }
  }
}

// Appends a piece of a row's text, its line breaks ("\n") as ↵, in the
// colour of the match where `matched` and `style` asks for colour: each
// line of it marked on its own.
void AppendPiece(const RowStyle& style, std::string_view piece, bool matched, std::string* out) {
  const bool colour = matched && style.colour;
  for (;;) {
    const size_t end = std::min(piece.find('\n'), piece.size());
    if (end > 0) {
      if (colour) *out += kMatchColour;
      AppendText(style, piece.substr(0, end), out);
      if (colour) *out += kNoColour;
    }
    if (end == piece.size()) return;
    *out += kLineBreak;
    piece.remove_prefix(end + 1);
  }
}

void AppendPath(const RowStyle& style, std::string_view path, std::string* out) {
  if (style.colour) *out += kPathColour;
  if (style.terminal) {
    *out += PathForTerminal(path, style.utf8_paths);
  } else {
    out->append(path);
  }
  if (style.colour) *out += kNoColour;
}

void AppendNumber(const RowStyle& style, std::uint64_t number, std::string* out) {
  if (style.colour) *out += kNumberColour;
  *out += std::to_string(number);
  if (style.colour) *out += kNoColour;
}

// `text` as a JSON string: quoted, with every control character escaped
// (the C1 controls and DEL too, so that none reaches a terminal).
void AppendJsonString(std::string_view text, std::string* out) {
  // Whether a byte goes out as it is, with no look at the byte after it
  // (0xC2 may begin a C1 control).
  auto plain = [](unsigned char b) {
    return b >= 0x20 && b != '"' && b != '\\' && b != 0x7F && b != 0xC2;
  };
  *out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    // Most of a text needs no escape: a run of it is appended at once.
    size_t run = i;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    if (run > i) {
      out->append(text.data() + i, run - i);
      i = run;
      if (i == text.size()) break;
    }
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned escaped = 0x100;  // none
    switch (b) {
      case '"':
        *out += "\\\"";
        continue;
      case '\\':
        *out += "\\\\";
        continue;
      case '\n':
        *out += "\\n";
        continue;
      case '\r':
        *out += "\\r";
        continue;
      case '\t':
        *out += "\\t";
        continue;
      default:
        if (b < 0x20 || b == 0x7F) {
          escaped = b;
        } else if (b == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
          escaped = static_cast<unsigned char>(text[++i]);
        }
    }
    if (escaped == 0x100) {
      *out += text[i];
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", escaped);
    *out += code;
  }
  *out += '"';
}

void AppendBase64(std::string_view bytes, std::string* out) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  *out += '"';
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    *out += kDigits[n >> 18 & 63];
    *out += kDigits[n >> 12 & 63];
    *out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    *out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  *out += '"';
}

// `"path": P`, or `"path_bytes": B` in base64 where the path is not UTF-8.
void AppendJsonPath(std::string_view path, std::string* out) {
  if (IsUtf8(path)) {
    *out += "\"path\": ";
    AppendJsonString(path, out);
  } else {
    *out += "\"path_bytes\": ";
    AppendBase64(path, out);
  }
}

void AppendJsonNumber(const char* key, std::uint64_t number, std::string* out) {
  *out += ", \"";
  *out += key;
  *out += "\": ";
  *out += std::to_string(number);
}

void AppendJsonRow(std::string_view path, const MatchText& match, std::string* row) {
  if (match.line == 0) {
    *row += "{\"type\": \"binary\", ";
    AppendJsonPath(path, row);
    *row += "}\n";
    return;
  }
  *row += "{\"type\": \"match\", ";
  AppendJsonPath(path, row);
  AppendJsonNumber("line", static_cast<std::uint64_t>(match.start_line), row);
  AppendJsonNumber("column", match.column, row);
  AppendJsonNumber("end_line", static_cast<std::uint64_t>(match.line), row);
  AppendJsonNumber("offset", match.offset, row);
  AppendJsonNumber("end_offset", match.end_offset, row);
  const std::string_view lines = match.lines;
  *row += ", \"text\": ";
  AppendJsonString(lines.substr(match.match_begin, match.match_end - match.match_begin), row);
  *row += ", \"lines\": ";
  AppendJsonString(lines, row);
  *row += "}\n";
}

}  // namespace

void AppendMatchRow(RowForm form, const RowStyle& style, std::string_view path,
                    const MatchText& match, std::string* row) {
  if (form == RowForm::kJson) return AppendJsonRow(path, match, row);
  AppendPath(style, path, row);
  const std::string_view lines = match.lines;
  if (form == RowForm::kVimgrep) {
    *row += ':';
    AppendNumber(style, static_cast<std::uint64_t>(match.start_line), row);
    *row += ':';
    AppendNumber(style, match.column, row);
    *row += ':';
    if (match.line == 0) {
      *row += "binary file matches\n";
      return;
    }
    // The line of the match's first character.
    const size_t end = std::min(lines.find('\n'), lines.size());
    const size_t begin = std::min(match.match_begin, end);
    const size_t match_end = std::min(match.match_end, end);
    AppendPiece(style, lines.substr(0, begin), false, row);
    AppendPiece(style, lines.substr(begin, match_end - begin), true, row);
    AppendPiece(style, lines.substr(match_end, end - match_end), false, row);
    *row += '\n';
    return;
  }
  *row += " (";
  AppendNumber(style, static_cast<std::uint64_t>(match.line), row);
  *row += "): ";
  if (match.line == 0) {
    *row += "binary file matches\n";
    return;
  }
  AppendPiece(style, lines.substr(0, match.match_begin), false, row);
  AppendPiece(style, lines.substr(match.match_begin, match.match_end - match.match_begin), true,
              row);
  AppendPiece(style, lines.substr(match.match_end), false, row);
  *row += '\n';
}

std::string ProgramTextInUtf8(std::string_view sjis) {
  std::string utf8;
  for (size_t i = 0; i < sjis.size(); ++i) {
    auto code = static_cast<CharCode>(static_cast<unsigned char>(sjis[i]));
    if (IsLeadByte(static_cast<unsigned char>(code)) && i + 1 < sjis.size()) {
      code = static_cast<CharCode>(code << 8 | static_cast<unsigned char>(sjis[++i]));
    }
    const char32_t code_point = UnicodeFromCp932(code);
    AppendUtf8(code_point == kNoCodePoint ? kReplacement : code_point, &utf8);
  }
  return utf8;
}

std::string MessageRow(RowForm form, std::string_view utf8) {
  if (form != RowForm::kJson) return std::string(utf8);
  // The bell and the line feeds that set the text apart in the other forms
  // are no part of it.
  std::string text;
  for (char c : utf8) {
    if (c != '\a' && c != '\n') text += c;
  }
  std::string row = "{\"type\": \"message\", \"text\": ";
  AppendJsonString(text, &row);
  return row + "}\n";
}

std::string SummaryRow(const SearchSummary& summary) {
  std::string row = "{\"type\": \"summary\"";
  AppendJsonNumber("files", summary.files, &row);
  AppendJsonNumber("bytes", summary.bytes, &row);
  AppendJsonNumber("matches", summary.matches, &row);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f", summary.seconds);
  return row + ", \"elapsed\": " + seconds + "}\n";
}

}  // namespace kotosagu
