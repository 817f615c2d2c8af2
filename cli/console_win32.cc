// The console on Windows. Redirected streams are written in text mode, so
// each line ends in CR LF, with the same bytes as on POSIX otherwise. A
// console is written through WriteConsoleW, the program's texts and match
// lines converted from code page 932, so that they read right whatever the
// console's own code page. Arguments and the environment are read wide and
// converted to code page 932; the search string is handed on as Unicode,
// for cli/search_text.h to convert by the same table as on POSIX.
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
#include <string>

#include "cli/console.h"
#include "cli/console_host.h"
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

// What a console shows of the code page 932 text `text`: when the user
// gave it (a path, an argument), its control characters as "?".
std::wstring ConsoleForm(std::string_view text, bool given) {
  std::wstring wide = FromCodePage(text);
  return given ? PathForTerminal(wide) : wide;
}

// Shows `wide` on `console`. False when the console does not take it all.
bool WriteConsoleWide(HANDLE console, const std::wstring& wide) {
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
    if (OutputFailed()) return;
    if (pending_size + 2 > sizeof pending) WritePending();
    if (c == '\n') pending[pending_size++] = '\r';
    pending[pending_size++] = c;
  }
}

// Writes `message` to `stream`: to its console when it has one, shown as
// ConsoleForm shows each piece, else its bytes through the stream.
void Write(std::FILE* stream, const Message& message) {
  HANDLE console = stream == stdout ? stdout_console : stream == stderr ? stderr_console : nullptr;
  if (console != nullptr) {
    std::fflush(stream);
    std::wstring wide;
    size_t bytes = 0;
    for (const Message::Piece& piece : message.pieces()) {
      wide += ConsoleForm(piece.text, piece.given);
      bytes += piece.text.size();
    }
    // Text that converts to nothing is not shown.
    bool shown = bytes == 0 || (!wide.empty() && WriteConsoleWide(console, wide));
    if (!shown && stream == stdout) FailOutput(EIO);
  } else if (stream == stdout) {
    WriteRedirectedOutput(message.Text());
  } else {
    std::string bytes = message.Text();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
  }
}

// `text` as code points; a lone surrogate stands as itself.
std::u32string Utf32(std::wstring_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
      out += static_cast<char32_t>(0x10000 + ((text[i] - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out += static_cast<char32_t>(text[i]);
    }
  }
  return out;
}

}  // namespace

void InitConsole() {
  UseTextMode(stderr, STD_ERROR_HANDLE);
  stdout_console = ConsoleOf(STD_OUTPUT_HANDLE);
  stderr_console = ConsoleOf(STD_ERROR_HANDLE);
  stdout_file = GetStdHandle(STD_OUTPUT_HANDLE);
}

ProgramInputs ReadProgramInputs(int argc, char** argv) {
  ProgramInputs inputs;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    inputs.args.assign(argv, argv + argc);
  } else {
    for (int i = 0; i < count; ++i) inputs.args.push_back(ToCodePage(wide[i]));
    if (count > 1) inputs.search.unicode = Utf32(wide[1]);
    LocalFree(wide);
  }
  // Without the wide command line, the argument is the bytes it came as.
  if (inputs.args.size() > 1 && !inputs.search.unicode) inputs.search.bytes = inputs.args[1];
  return inputs;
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

void WriteHostText(std::FILE* stream, std::string_view sjis) { Write(stream, Message().Own(sjis)); }

void WriteHostMatch(std::string_view path, long long line_no) {
  Write(stdout, Message().Given(path).Own(" (" + std::to_string(line_no) + ")\n"));
}

void WriteHostUtf8(std::string_view utf8) {
  if (stdout_console == nullptr) {
    WriteRedirectedOutput(utf8);
    return;
  }
  std::fflush(stdout);
  std::wstring wide;
  if (!utf8.empty()) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  if (!utf8.empty() && (wide.empty() || !WriteConsoleWide(stdout_console, wide))) FailOutput(EIO);
}

bool OutputIsTerminal() { return stdout_console != nullptr; }

bool TerminalShowsUtf8() { return true; }

bool TakeColourSequences() {
  if (stdout_console == nullptr) return true;
  DWORD mode = 0;
  if (!GetConsoleMode(stdout_console, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return SetConsoleMode(stdout_console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::string RowPath(std::string_view path) {
  const std::wstring wide = FromCodePage(path);
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

void FlushHostOutput() {
  if (stdout_console == nullptr) WritePending();
}

void DropHostOutput() { pending_size = 0; }

void WriteHostMessage(const Message& message) { Write(stderr, message); }

// Windows has no signal for it: the program ends with its status.
void EndAsClosedPipe() {}

}  // namespace kotosagu
