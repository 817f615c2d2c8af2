// The settings a run reads from the environment: the KOTOSAGU_* variables
// but KOTOSAGU itself, which the run request reads (run_request.h). The
// choice settings are one table, a row each; KOTOSAGU_THREADS is a number,
// read by its own parser (thread_setting.h). A refused one is named in a
// message of one shape for all (BadSetting).
#ifndef KOTOSAGU_CLI_SETTINGS_H_
#define KOTOSAGU_CLI_SETTINGS_H_

#include <functional>
#include <optional>

#include "cli/choice_setting.h"
#include "cli/match_rows.h"
#include "cli/message.h"
#include "text/encoding.h"
#include "walk/tree_walker.h"

namespace kotosagu {

// The choice settings, in the order a run reads them.
//
// KOTOSAGU_ENCODING: the encoding files are read in.
inline constexpr Choice<Encoding> kEncodingChoices[] = {
    {Encoding::kCp932, "cp932", {"shift_jis", "shift-jis", "sjis"}},
    {Encoding::kUtf8, "utf-8", {"utf8"}},
    {Encoding::kUtf16Le, "utf-16le", {"utf16le"}},
    {Encoding::kUtf16Be, "utf-16be", {"utf16be"}},
    {Encoding::kEucJp, "euc-jp", {"eucjp"}},
    {Encoding::kAuto, "auto"},
};
inline constexpr ChoiceSetting<Encoding> kEncodingSetting("KOTOSAGU_ENCODING", kEncodingChoices);
// KOTOSAGU_PATHS: the form of drive entries and printed paths.
inline constexpr Choice<PathForm> kPathChoices[] = {
    {PathForm::kDos, "dos"},
    {PathForm::kHost, "host"},
};
inline constexpr ChoiceSetting<PathForm> kPathSetting("KOTOSAGU_PATHS", kPathChoices);
// KOTOSAGU_FORMAT: the row of each match (cli/match_rows.h).
inline constexpr Choice<RowForm> kFormatChoices[] = {
    {RowForm::kDos, "dos"},
    {RowForm::kLine, "line"},
    {RowForm::kVimgrep, "vimgrep"},
    {RowForm::kJson, "json"},
};
inline constexpr ChoiceSetting<RowForm> kFormatSetting("KOTOSAGU_FORMAT", kFormatChoices);
// KOTOSAGU_COLOR: whether the rows that show matched text are in colour.
inline constexpr Choice<ColourSetting> kColourChoices[] = {
    {ColourSetting::kAuto, "auto"},
    {ColourSetting::kNever, "never"},
    {ColourSetting::kAlways, "always"},
};
inline constexpr ChoiceSetting<ColourSetting> kColourSetting("KOTOSAGU_COLOR", kColourChoices);

// What the settings give a run.
struct Settings {
  int threads = 1;                              // KOTOSAGU_THREADS
  Encoding encoding = Encoding::kCp932;         // KOTOSAGU_ENCODING
  PathForm paths = PathForm::kDos;              // KOTOSAGU_PATHS
  RowForm format = RowForm::kDos;               // KOTOSAGU_FORMAT
  ColourSetting colour = ColourSetting::kAuto;  // KOTOSAGU_COLOR
};

// The settings as read: where one is refused, the message that says so,
// and the settings after it are not read.
struct SettingsRead {
  Settings settings;
  std::optional<Message> refusal;
};

// The value of the environment variable `name`, or null when it is not
// set, valid until the next call (ProgramVariable).
using VariableReader = std::function<const char*(const char* name)>;

// Reads KOTOSAGU_THREADS, with `processors` available, and then each choice
// setting of the table through `variable`, up to the first that is refused.
SettingsRead ReadSettings(const VariableReader& variable, int processors);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_SETTINGS_H_
