// The rows of the forms that show what a match found (KOTOSAGU_FORMAT):
// `line` for a person, `vimgrep` for an editor, `json` for a script; and
// the program's own texts and the search's summary in those forms. All of
// it UTF-8 but the paths, which are the bytes the default form prints.
#ifndef KOTOSAGU_CLI_MATCH_ROWS_H_
#define KOTOSAGU_CLI_MATCH_ROWS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "search/search_output.h"

namespace kotosagu {

enum class RowForm {
  kDos,      // PATH (LINE), as the default form has always been
  kLine,     // PATH (LINE): TEXT
  kVimgrep,  // PATH:LINE:COLUMN:TEXT
  kJson,     // one JSON object a line
};

// KOTOSAGU_COLOR: colour where standard output is a terminal and NO_COLOR
// is unset or empty (kAuto), never, or always.
enum class ColourSetting { kAuto, kNever, kAlways };

// How the rows are shown where standard output goes.
struct RowStyle {
  // On a terminal: every control character of the text and the path is
  // shown as "?" (a path's by PathForTerminal, C1 controls only where
  // `utf8_paths`), a tab as a space.
  bool terminal = false;
  bool utf8_paths = true;
  // The matched characters in bold red, the path and the numbers in
  // colours of their own (SGR sequences).
  bool colour = false;
};

// Appends to `row` the row of `match`, in the file at `path` (its bytes as
// a row shows them), in `form` (not kDos), with its line end: a binary
// file's report where `match.line` is 0.
void AppendMatchRow(RowForm form, const RowStyle& style, std::string_view path,
                    const MatchText& match, std::string* row);

// One of the program's own texts, given in UTF-8 (its bell and line feeds
// included), as `form` writes it: as it is, or in kJson as an object of
// the type "message" with the text alone.
std::string MessageRow(RowForm form, std::string_view utf8);

// One of the program's own texts, `sjis` (code page 932), in UTF-8, as
// those forms write it.
std::string ProgramTextInUtf8(std::string_view sjis);

// What a search did, as the last object of kJson says it.
struct SearchSummary {
  std::uint64_t files = 0;    // files read
  std::uint64_t bytes = 0;    // bytes read of them
  std::uint64_t matches = 0;  // the matches reported, a binary file's among them
  double seconds = 0;         // from the start of the search to its end
};
std::string SummaryRow(const SearchSummary& summary);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_MATCH_ROWS_H_
