// The program's side of the user's console: its inputs, the standard
// streams, and the encodings where the program meets the user. File
// contents, file names and paths are never converted; only the program's
// own texts are. The search string is handed on as it was read, for
// cli/search_text.h to convert. A shared core (console.cc) over one host
// file each (console_posix.cc, console_win32.cc).
#ifndef KOTOSAGU_CLI_CONSOLE_H_
#define KOTOSAGU_CLI_CONSOLE_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/message.h"
#include "cli/search_text.h"

namespace kotosagu {

// Prepares the standard streams and reads the locale. A standard descriptor
// that is closed is held open on the null device, so that no file the walk
// opens takes its place; standard output is held open for reading only, so
// that writing to it still fails and is reported. A closed pipe on standard
// output becomes an error of the write instead of a signal.
void InitConsole();

// What the program is given on its command line, read once.
struct ProgramInputs {
  // The arguments, argv[0] first, as the rest of the program reads them: on
  // POSIX the bytes of `argv`; on Windows the wide command line in code
  // page 932, whatever the process's own code page.
  std::vector<std::string> args;
  // The search string, args[1], unconverted: on POSIX its bytes and whether
  // the locale is UTF-8; on Windows the wide argument as Unicode. Empty
  // when there is no args[1].
  SearchArgument search;
};

// The program's inputs from `argc` and `argv` (on Windows, from the wide
// command line). After InitConsole.
ProgramInputs ReadProgramInputs(int argc, char** argv);

// The environment variable `name`, or null when it is not set: on POSIX its
// bytes; on Windows its wide value in code page 932. The text stays valid
// until the next call.
const char* ProgramVariable(const char* name);

// Writes one of the program's own texts (Shift-JIS) to `stream`: as UTF-8
// when the stream is a terminal and the locale's character set is UTF-8,
// else byte for byte. False when standard output has failed (see
// OutputFailed).
bool WriteText(std::FILE* stream, std::string_view sjis);

// Writes the match line "PATH (LINE)" to standard output. The path is the
// host's bytes, written unchanged, except to a Windows console, where it is
// shown from code page 932. False when standard output has failed.
bool WriteMatch(std::string_view path, long long line_no);

// Whether standard output is a terminal (on Windows, a console), and
// whether a path shown there has its C1 controls shown as "?" too
// (PathForTerminal): in a UTF-8 locale, and on a Windows console.
bool OutputIsTerminal();
bool TerminalShowsUtf8();

// Makes the terminal of standard output take colour sequences, where it
// needs asking: a Windows console, where it can (virtual terminal
// processing). False where it cannot; true on POSIX.
bool TakeColourSequences();

// Writes `utf8`, text of the forms that show matched text, to standard
// output: its bytes as they are (on Windows, with CR LF), or to a Windows
// console as the Unicode text they are. False when standard output has
// failed.
bool WriteUtf8Output(std::string_view utf8);

// The bytes a row of those forms shows of `path`, a path as WriteMatch
// takes it: the host's bytes on POSIX; on Windows, where they are the code
// page 932 form of the host's Unicode name, the name in UTF-8.
std::string RowPath(std::string_view path);

// Writes `message` to standard error, after what standard output holds
// back, so that the two keep their order where they meet. The user's text
// in it is shown as a path in a match line is: on a terminal (a Windows
// console) with its control characters as "?" (PathForTerminal), elsewhere
// byte for byte.
void WriteMessage(const Message& message);

// Writes out what standard output holds back. False when it has failed.
bool FlushOutput();

// Whether a write of standard output has failed. At the first failure its
// reason goes to standard error (but for a reader that went away, which
// ends the program quietly) and what standard output held back is dropped;
// from then on nothing more is written to it.
bool OutputFailed();

// Whether that failure was a pipe whose reader went away.
bool OutputPipeClosed();

// Ends the process as a write to a pipe without a reader ends it on the
// host: by SIGPIPE on POSIX. Returns on a host
// that has no such signal (Windows). For the program entry only.
void EndAsClosedPipe();

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_CONSOLE_H_
