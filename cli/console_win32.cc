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
#include "walk/host.h"

namespace kotosagu {
namespace {

constexpr UINT kCodePage = 932;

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

std::string ToCodePage(const wchar_t* wide) {
  int size = static_cast<int>(std::wcslen(wide));
  if (size == 0) return std::string();
  int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr,
                              nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, out.data(), n, nullptr,
                        nullptr);
  }
  return out;
}

// Shows `sjis` on `console`. False when the console does not take it all.
bool WriteConsoleText(HANDLE console, std::string_view sjis) {
  if (sjis.empty()) return true;
  int n = MultiByteToWideChar(kCodePage, 0, sjis.data(), static_cast<int>(sjis.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(kCodePage, 0, sjis.data(), static_cast<int>(sjis.size()), wide.data(), n);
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

// The errno of a failed write through a stream. A reader that has gone away
// is EPIPE whatever the C library makes of the host's error.
int WriteError() {
  DWORD error = GetLastError();
  bool gone =
      error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
  return gone ? EPIPE : errno;
}

// Writes `bytes` to `stream`: to its console when it has one, else through
// the stream. A failed write of standard output ends the program.
void Write(std::FILE* stream, std::string_view bytes) {
  HANDLE console = stream == stdout ? stdout_console : stream == stderr ? stderr_console : nullptr;
  if (console != nullptr) {
    std::fflush(stream);
    if (!WriteConsoleText(console, bytes) && stream == stdout) FailOutput(EIO);
    return;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() && stream == stdout) {
    FailOutput(WriteError());
  }
}

}  // namespace

void InitConsole() {
  UseTextMode(stdout, STD_OUTPUT_HANDLE);
  UseTextMode(stderr, STD_ERROR_HANDLE);
  stdout_console = ConsoleOf(STD_OUTPUT_HANDLE);
  stderr_console = ConsoleOf(STD_ERROR_HANDLE);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(ToCodePage(wide[i]));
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
  value = ToCodePage(wide.c_str());
  return value.c_str();
}

// The arguments are code page 932 already.
std::string SearchTextFromArgument(const char* argument) { return argument; }

void WriteText(std::FILE* stream, std::string_view sjis) { Write(stream, sjis); }

void WriteMatch(std::string_view path, long long line_no) {
  std::string line(path);
  line += " (";
  line += std::to_string(line_no);
  line += ")\n";
  Write(stdout, line);
}

void FailOutput(int error) {
  RestoreKeyboard();
  // A reader that went away ends the program quietly.
  if (error != EPIPE) {
    std::fprintf(stderr, "kotosagu: cannot write standard output: %s\n", std::strerror(error));
  }
  // What could not be written is lost anyway; do not try again at exit.
  _exit(2);
}

void FlushOutput() {
  if (std::fflush(stdout) != 0) FailOutput(WriteError());
}

}  // namespace kotosagu
