/*
 * Runs the setting lookup over one table of inputs, each paired with the encoding it must give, or
 * with nothing.
 */
#include "cli/encoding_setting.h"

#include <gtest/gtest.h>

namespace kotosagu {
namespace {

TEST(EncodingSettingTest, NamesInAnyCaseAndNothingElse) {
  struct Case {
    const char* setting;
    std::optional<Encoding> encoding;
  };
  // Mixed case must still match, while "utf-16" without a byte order, a leading space or a
  // trailing newline must be refused.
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
    // A failure names the setting, with null shown as "(unset)".
    EXPECT_EQ(EncodingFromSetting(c.setting), c.encoding) << (c.setting ? c.setting : "(unset)");
  }
}

}  // namespace
}  // namespace kotosagu
