/*
 * Gathers a run's settings from the environment through a caller-supplied reader, the thread count
 * first and then the choices, passing one result along so that the first refusal ends the reading.
 */
#include "cli/settings.h"

#include <string>

#include "cli/messages.h"
#include "cli/thread_setting.h"

namespace kotosagu {
namespace {

// Reads `setting` through `variable` into `value`, or its refusal into
// `read`; nothing once a setting read before it was refused.
template <typename Value>
void ReadChoice(const ChoiceSetting<Value>& setting, const VariableReader& variable, Value* value,
                SettingsRead* read) {
  if (read->refusal) return;
  const char* text = variable(setting.variable());
  // `text` holds only until the next call of `variable`, so it is parsed, and quoted if refused,
  // before another variable is read.
  const std::optional<Value> chosen = setting.Read(text);
  if (chosen) {
    *value = *chosen;
  } else {
    read->refusal = BadSetting(setting.variable(), text, setting.Names());
  }
}

}  // namespace

SettingsRead ReadSettings(const VariableReader& variable, int processors) {
  SettingsRead read;
  Settings& settings = read.settings;
  const char* threads = variable("KOTOSAGU_THREADS");
  settings.threads = ThreadsFromSetting(threads, processors);
  // Zero is outside the accepted range of 1 to kMaxThreads, so it can stand for a refusal.
  if (settings.threads == 0) {
    read.refusal = BadSetting("KOTOSAGU_THREADS", threads,
                              "a whole number from 1 to " + std::to_string(kMaxThreads));
    return read;
  }
  // The order decides which message wins: if encoding and format are both bad, only encoding is
  // named and format keeps its default.
  ReadChoice(kEncodingSetting, variable, &settings.encoding, &read);
  ReadChoice(kPathSetting, variable, &settings.paths, &read);
  ReadChoice(kFormatSetting, variable, &settings.format, &read);
  ReadChoice(kColourSetting, variable, &settings.colour, &read);
  return read;
}

}  // namespace kotosagu
