/*
 * Parses the setting digit by digit, with 0 as the refusal.
 */
#include "cli/thread_setting.h"

#include <algorithm>

namespace kotosagu {

int ThreadsFromSetting(const char* setting, int processors) {
  if (setting == nullptr || *setting == '\0') return std::clamp(processors, 1, kMaxThreads);
  long value = 0;
  for (const char* p = setting; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    // Checked after each digit, so value never exceeds 2569 and cannot overflow.
    if (value > kMaxThreads) return 0;
  }
  return value >= 1 ? static_cast<int>(value) : 0;
}

}  // namespace kotosagu
