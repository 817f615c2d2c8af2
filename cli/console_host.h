// The host's side of the console, behind cli/console.h: one implementation
// per host (console_posix.cc, console_win32.cc), used only by the console
// files. The core (console.cc) keeps standard output's failure, and writes
// to standard output through these only while it has not failed.
#ifndef KOTOSAGU_CLI_CONSOLE_HOST_H_
#define KOTOSAGU_CLI_CONSOLE_HOST_H_

#include <cstdio>
#include <string_view>

#include "cli/message.h"

namespace kotosagu {

// Write `sjis` to `stream` as WriteText does, and the match line to
// standard output as WriteMatch does; a failure of standard output goes to
// FailOutput.
void WriteHostText(std::FILE* stream, std::string_view sjis);
void WriteHostMatch(std::string_view path, long long line_no);
void WriteHostUtf8(std::string_view utf8);

// Writes out what standard output holds back; a failure goes to FailOutput.
void FlushHostOutput();

// Drops what standard output holds back, so that none of it is written.
void DropHostOutput();

// Writes `message` to standard error as one text, as WriteMessage does.
void WriteHostMessage(const Message& message);

// Takes note of standard output's failure with `error` (an errno value), as
// OutputFailed describes; after the first, does nothing. In console.cc.
void FailOutput(int error);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_CONSOLE_HOST_H_
