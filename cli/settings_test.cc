/*
 * Checks how text from the environment becomes typed settings. The first three tests pass one
 * string at a time to a setting's Read, which gives the enum value, the default for a null or
 * empty string, or nullopt for a name it refuses. The last test runs ReadSettings over a whole
 * environment held in a map, and compares either the values read or the message that refuses one
 * of them.
 */
#include "cli/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace kotosagu {
namespace {

TEST(SettingsTest, EncodingNamesInAnyCaseAndNothingElse) {
  struct Case {
    const char* setting;
    std::optional<Encoding> encoding;
  };
  // Refusal is by whole name: "utf-16" without a byte order is no encoding here, and a leading
  // space or a trailing line feed is not trimmed away.
  const Case cases[] = {
      {nullptr, Encoding::kCp932},     {"", Encoding::kCp932},
      {"CP932", Encoding::kCp932},     {"Shift_JIS", Encoding::kCp932},
      {"sjis", Encoding::kCp932},      {"UTF-8", Encoding::kUtf8},
      {"utf8", Encoding::kUtf8},       {"utf-16LE", Encoding::kUtf16Le},
      {"UTF16BE", Encoding::kUtf16Be}, {"EUC-JP", Encoding::kEucJp},
      {"eucjp", Encoding::kEucJp},     {"Auto", Encoding::kAuto},
      {"utf-16", std::nullopt},        {" auto", std::nullopt},
      {"utf-8\n", std::nullopt},       {"latin1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kEncodingSetting.Read(c.setting), c.encoding) << (c.setting ? c.setting : "(unset)");
  }
}

TEST(SettingsTest, PathFormNamesInAnyCaseAndNothingElse) {
  struct Case {
    const char* setting;
    std::optional<PathForm> form;
  };
  // "hosts" and "do" guard against matching by prefix in either direction: a name with a letter
  // too many or too few is refused.
  const Case cases[] = {
      {nullptr, PathForm::kDos}, {"", PathForm::kDos},      {"dos", PathForm::kDos},
      {"DoS", PathForm::kDos},   {"host", PathForm::kHost}, {"HOST", PathForm::kHost},
      {"hosts", std::nullopt},   {"do", std::nullopt},      {" dos", std::nullopt},
      {"unix", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kPathSetting.Read(c.setting), c.form) << (c.setting ? c.setting : "(unset)");
  }
}

// One table goes through both settings, so a name of one also proves that the other refuses it:
// "dos" is a row form but no colour. Only null and "" are accepted by both, each giving its own
// default.
TEST(SettingsTest, FormatAndColourNamesInAnyCaseAndNothingElse) {
  const struct {
    const char* setting;
    std::optional<RowForm> form;
    std::optional<ColourSetting> colour;
  } cases[] = {
      {nullptr, RowForm::kDos, ColourSetting::kAuto},
      {"", RowForm::kDos, ColourSetting::kAuto},
      {"dos", RowForm::kDos, std::nullopt},
      {"Line", RowForm::kLine, std::nullopt},
      {"VIMGREP", RowForm::kVimgrep, std::nullopt},
      {"json", RowForm::kJson, std::nullopt},
      {"auto", std::nullopt, ColourSetting::kAuto},
      {"Never", std::nullopt, ColourSetting::kNever},
      {"ALWAYS", std::nullopt, ColourSetting::kAlways},
      {"lines", std::nullopt, std::nullopt},
      {"jsonl", std::nullopt, std::nullopt},
      {" line", std::nullopt, std::nullopt},
      {"yes", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const char* shown = c.setting ? c.setting : "(unset)";
    EXPECT_EQ(kFormatSetting.Read(c.setting), c.form) << shown;
    EXPECT_EQ(kColourSetting.Read(c.setting), c.colour) << shown;
  }
  EXPECT_EQ(kFormatSetting.Names(), "dos, line, vimgrep or json");
  EXPECT_EQ(kColourSetting.Names(), "auto, never or always");
}

// The settings are read in turn, and the first refused is the one named,
// its value the text a terminal shows safe.
TEST(SettingsTest, ReadsEachInTurnUpToTheFirstRefused) {
  const std::string threads =
      "kotosagu: KOTOSAGU_THREADS is \"0\"; it must be a whole number from 1 to 256\n";
  // The message lists one spelling per encoding; aliases that Read also takes, such as "sjis", do
  // not appear in it.
  const std::string encoding =
      "kotosagu: KOTOSAGU_ENCODING is \"latin1\"; it must be "
      "cp932, utf-8, utf-16le, utf-16be, euc-jp or auto\n";
  const std::string paths = "kotosagu: KOTOSAGU_PATHS is \"Unix\"; it must be dos or host\n";
  // The last three rows show the order threads, encoding, paths: with all three bad the threads
  // are named, with the threads unset the encoding, and with a good encoding the paths.
  const struct {
    std::map<std::string, std::string> env;
    std::string refusal;  // empty: none
    const char* refused;  // the refused value
    Settings settings;    // where none is refused
  } cases[] = {
      {{}, "", "", {4, Encoding::kCp932, PathForm::kDos}},
      {{{"KOTOSAGU_THREADS", ""}, {"KOTOSAGU_ENCODING", ""}, {"KOTOSAGU_PATHS", ""}},
       "",
       "",
       {4, Encoding::kCp932, PathForm::kDos}},
      {{{"KOTOSAGU_THREADS", "2"}, {"KOTOSAGU_ENCODING", "Utf16be"}, {"KOTOSAGU_PATHS", "HOST"}},
       "",
       "",
       {2, Encoding::kUtf16Be, PathForm::kHost}},
      {{{"KOTOSAGU_THREADS", "0"}, {"KOTOSAGU_ENCODING", "latin1"}, {"KOTOSAGU_PATHS", "Unix"}},
       threads,
       "0",
       {}},
      {{{"KOTOSAGU_ENCODING", "latin1"}, {"KOTOSAGU_PATHS", "Unix"}}, encoding, "latin1", {}},
      {{{"KOTOSAGU_ENCODING", "auto"}, {"KOTOSAGU_PATHS", "Unix"}}, paths, "Unix", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal.empty() ? "no refusal" : c.refusal);
    // A variable missing from the map reads as null, one set to nothing as "". The 4 is the thread
    // count expected back in both cases, while "2" replaces it.
    const SettingsRead read = ReadSettings(
        [&](const char* name) -> const char* {
          auto found = c.env.find(name);
          return found == c.env.end() ? nullptr : found->second.c_str();
        },
        4);
    if (!c.refusal.empty()) {
      ASSERT_TRUE(read.refusal);
      EXPECT_EQ(read.refusal->Text(), c.refusal);
      // Text() alone cannot tell which pieces came from the user. Joining those flagged as given
      // must yield exactly the value, without the variable's name or the fixed wording.
      std::string given;
      for (const Message::Piece& piece : read.refusal->pieces()) {
        if (piece.given) given += piece.text;
      }
      EXPECT_EQ(given, c.refused);
      // After a refusal the settings are not compared, so the {} in those rows is only a filler.
      continue;
    }
    EXPECT_FALSE(read.refusal);
    EXPECT_EQ(read.settings.threads, c.settings.threads);
    EXPECT_EQ(read.settings.encoding, c.settings.encoding);
    EXPECT_EQ(read.settings.paths, c.settings.paths);
  }
}

}  // namespace
}  // namespace kotosagu
