// The console on Windows. Redirected streams are written in text mode, so
// each line ends in CR LF, with the same bytes as on POSIX otherwise. A
// console is written through WriteConsoleW, the program's texts and match
// lines converted from code page 932, so that they read right whatever the
// console's own code page. Arguments and the environment are read wide and
// converted to code page 932.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, whose declarations these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "walk/code_page.h"
#include "walk/host_error.h"

namespace kotosagu {
namespace {

// The console each standard stream writes to, or null when it is redirected.
HANDLE stdout_console = nullptr;
HANDLE stderr_console = nullptr;

HANDLE ConsoleOf(DWORD which) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

void UseTextMode(std::FILE* stream, DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h != nullptr && h != INVALID_HANDLE_VALUE && _fileno(stream) >= 0) {
    _setmode(_fileno(stream), _O_TEXT);
  }
}

// Shows `sjis` on `console`, its first `path_bytes` a path, whose control
// characters are shown as "?". False when the console does not take it all.
bool WriteConsoleText(HANDLE console, std::string_view sjis, size_t path_bytes = 0) {
  if (sjis.empty()) return true;
  std::wstring wide = PathForTerminal(FromCodePage(sjis.substr(0, path_bytes))) +
                      FromCodePage(sjis.substr(path_bytes));
  if (wide.empty()) return false;
  // Some consoles refuse very long writes; a few thousand characters at a
  // time always go.
  constexpr size_t kChunk = 8192;
  for (size_t done = 0; done < wide.size();) {
    DWORD want = static_cast<DWORD>(std::min(kChunk, wide.size() - done));
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, want, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Standard output when it is redirected: the text-mode bytes (each LF as
// CR LF) gather here and go out through WriteFile, whose error is the
// reason of a failure. (The C library's stream loses the host's error when
// a write to a full disk takes only part of a block.)
HANDLE stdout_file = INVALID_HANDLE_VALUE;
char pending[64 * 1024];
size_t pending_size = 0;

int output_error = 0;  // errno of standard output's first failed write, or 0

// Takes note of standard output's failure with `error` (an errno value):
// says why on standard error, unless the reader went away, and drops what
// is pending.
void FailOutput(int error) {
  pending_size = 0;
  if (output_error != 0) return;
  output_error = error != 0 ? error : EIO;
  if (output_error != EPIPE) {
    std::fputs(CannotWriteOutput(output_error).text, stderr);
  }
}

// Writes out what is pending on standard output.
void WritePending() {
  size_t done = 0;
  while (done < pending_size) {
    DWORD written = 0;
    if (!WriteFile(stdout_file, pending + done, static_cast<DWORD>(pending_size - done), &written,
                   nullptr)) {
      FailOutput(ErrnoOfHostError(GetLastError()));
      return;
    }
    if (written == 0) {
      FailOutput(ENOSPC);
      return;
    }
    done += written;
  }
  pending_size = 0;
}

void WriteRedirectedOutput(std::string_view bytes) {
  for (char c : bytes) {
    if (output_error != 0) return;
    if (pending_size + 2 > sizeof pending) WritePending();
    if (c == '\n') pending[pending_size++] = '\r';
    pending[pending_size++] = c;
  }
}

// Writes `bytes` to `stream`: to its console when it has one, else through
// the stream. False when standard output has failed.
bool Write(std::FILE* stream, std::string_view bytes, size_t path_bytes = 0) {
  if (stream == stdout && output_error != 0) return false;
  HANDLE console = stream == stdout ? stdout_console : stream == stderr ? stderr_console : nullptr;
  if (console != nullptr) {
    std::fflush(stream);
    if (!WriteConsoleText(console, bytes, path_bytes) && stream == stdout) FailOutput(EIO);
  } else if (stream == stdout) {
    WriteRedirectedOutput(bytes);
  } else {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
  }
  return stream != stdout || output_error == 0;
}

}  // namespace

void InitConsole() {
  UseTextMode(stderr, STD_ERROR_HANDLE);
  stdout_console = ConsoleOf(STD_OUTPUT_HANDLE);
  stderr_console = ConsoleOf(STD_ERROR_HANDLE);
  stdout_file = GetStdHandle(STD_OUTPUT_HANDLE);
}

// The search string as Windows gave it, wide, to name what it lacks.
std::wstring wide_search_text;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(ToCodePage(wide[i]));
  if (count > 1) wide_search_text = wide[1];
  LocalFree(wide);
  return args;
}

const char* ProgramVariable(const char* name) {
  static std::string value;
  std::wstring wide_name(name, name + std::strlen(name));
  DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (n == 0) return nullptr;
  std::wstring wide(n, L'\0');
  n = GetEnvironmentVariableW(wide_name.c_str(), wide.data(), n);
  if (n >= wide.size()) return nullptr;
  wide.resize(n);
  value = ToCodePage(wide);
  return value.c_str();
}

// The arguments are code page 932 already, but for any character it has no
// form for: the first such is named.
bool SearchText(const std::vector<std::string>& args, std::string* text) {
  *text = args[1];
  for (size_t i = 0; i < wide_search_text.size(); ++i) {
    size_t length = IS_HIGH_SURROGATE(wide_search_text[i]) && i + 1 < wide_search_text.size() &&
                            IS_LOW_SURROGATE(wide_search_text[i + 1])
                        ? 2
                        : 1;
    bool lacks = false;
    ToCodePage(std::wstring_view(wide_search_text).substr(i, length), &lacks);
    if (lacks) {
      unsigned code = length == 2 ? 0x10000 + ((wide_search_text[i] - 0xD800) << 10) +
                                        (wide_search_text[i + 1] - 0xDC00)
                                  : wide_search_text[i];
      Write(stderr, UnwritableSearchText(code, ""));
      return false;
    }
    i += length - 1;
  }
  return true;
}

bool WriteText(std::FILE* stream, std::string_view sjis) { return Write(stream, sjis); }

bool WriteMatch(std::string_view path, long long line_no) {
  std::string line(path);
  line += " (";
  line += std::to_string(line_no);
  line += ")\n";
  return Write(stdout, line, path.size());
}

void WritePathMessage(std::string_view path, std::string_view text) {
  FlushOutput();
  std::string line = "kotosagu: ";
  line += path;
  line += ": ";
  line += text;
  line += '\n';
  // On a console the path is shown from "kotosagu: " on, like a match's.
  std::string_view message = line;
  if (stderr_console != nullptr) {
    WriteConsoleText(stderr_console, message.substr(0, 10));
    message.remove_prefix(10);
  }
  Write(stderr, message, stderr_console != nullptr ? path.size() : 0);
}

bool FlushOutput() {
  if (stdout_console == nullptr && output_error == 0) WritePending();
  return output_error == 0;
}

bool OutputFailed() { return output_error != 0; }

bool OutputPipeClosed() { return output_error == EPIPE; }

// Windows has no signal for it: the program ends with its status.
void EndAsClosedPipe() {}

}  // namespace kotosagu
