// The usage text, shown when the command line is too short.
#ifndef KOTOSAGU_CLI_USAGE_H_
#define KOTOSAGU_CLI_USAGE_H_

#include <string>

namespace kotosagu {

// The whole usage text, in Shift-JIS, without a final line feed.
std::string UsageText();

// Writes the usage text to standard error.
void PrintUsage();

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_USAGE_H_
