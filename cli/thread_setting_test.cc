/*
 * Runs the parser over one table of settings and processor counts.
 */
#include "cli/thread_setting.h"

#include <gtest/gtest.h>

namespace kotosagu {
namespace {

TEST(ThreadSettingTest, TakesAWholeNumberInRangeOrOneAProcessor) {
  // 0256 is read as decimal 256, not octal; the twenty nines would overflow a long if read whole.
  const struct {
    const char* setting;
    int processors;
    int threads;  // 0: refused
  } cases[] = {
      {nullptr, 15, 15}, {"", 4, 4},    {nullptr, 0, 1},  {nullptr, 1000, kMaxThreads},
      {"1", 15, 1},      {"8", 1, 8},   {"0256", 2, 256}, {"257", 2, 0},
      {"0", 2, 0},       {"-1", 2, 0},  {"+2", 2, 0},     {" 2", 2, 0},
      {"2 ", 2, 0},      {"2.0", 2, 0}, {"two", 2, 0},    {"99999999999999999999", 2, 0},
  };
  for (const auto& c : cases) {
    // A null setting must not be streamed, so it prints as (unset).
    EXPECT_EQ(ThreadsFromSetting(c.setting, c.processors), c.threads)
        << (c.setting ? c.setting : "(unset)") << " with " << c.processors << " processors";
  }
}

}  // namespace
}  // namespace kotosagu
