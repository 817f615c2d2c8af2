// The number of threads a search uses: KOTOSAGU_THREADS, or one a
// processor.
#ifndef KOTOSAGU_CLI_THREAD_SETTING_H_
#define KOTOSAGU_CLI_THREAD_SETTING_H_

namespace kotosagu {

// The most threads KOTOSAGU_THREADS may ask for.
inline constexpr int kMaxThreads = 256;

// The number of threads for `setting`, the value of KOTOSAGU_THREADS (null
// when it is not set), with `processors` available: the setting when it is
// a whole number from 1 to kMaxThreads, written in decimal digits; the
// processors (at most kMaxThreads) when it is not set or empty; 0 when it is
// anything else.
int ThreadsFromSetting(const char* setting, int processors);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_THREAD_SETTING_H_
