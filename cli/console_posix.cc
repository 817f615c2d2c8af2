// The console on POSIX systems. The program's texts are converted with
// iconv, and only in a UTF-8 locale; the search string is handed on as its
// bytes, with whether the locale is UTF-8. The match lines and messages go
// through the C library's streams.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "cli/console.h"
#include "cli/console_host.h"
#include "cli/terminal_text.h"

namespace kotosagu {
namespace {

bool utf8_locale = false;
bool stdout_terminal = false;  // standard output is a terminal: paths are shown safe
bool stderr_terminal = false;

// Converts all of `text` with iconv, or returns false when any of it cannot
// be converted.
bool Convert(std::string_view text, const char* to, const char* from, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(text);
  out.assign(in.size() * 2 + 16, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  bool ok = true;
  while (in_left > 0) {
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1)) continue;
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    size_t used = out.size() - out_left;
    out.resize(out.size() * 2);
    out_ptr = out.data() + used;
    out_left = out.size() - used;
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return ok;
}

void HoldOpen(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  int null_fd = open("/dev/null", flags | O_CLOEXEC);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
}

// Whether a locale name such as "ja_JP.UTF-8" or "C.utf8" names the UTF-8
// character set.
bool NamesUtf8(const char* locale) {
  if (locale == nullptr) return false;
  const char* dot = std::strchr(locale, '.');
  if (dot == nullptr) return false;
  std::string codeset(dot + 1, std::strcspn(dot + 1, "@"));
  for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return codeset == "utf-8" || codeset == "utf8";
}

// The locale the environment names for character types, as setlocale reads
// it: LC_ALL, then LC_CTYPE, then LANG, the first that is set and not empty.
const char* CtypeLocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

void InitConsole() {
  // Lowest first, so that each open fills the slot it is meant for.
  HoldOpen(0, O_RDONLY);
  HoldOpen(1, O_RDONLY);
  HoldOpen(2, O_WRONLY);
  signal(SIGPIPE, SIG_IGN);
  stdout_terminal = isatty(STDOUT_FILENO);
  stderr_terminal = isatty(STDERR_FILENO);
  // Into a file or a pipe, output goes in large blocks: far fewer writes
  // for a search with many lines. A terminal keeps its line buffering. The
  // buffer is given: without one, the C library takes the size the file
  // system names for the stream (4 KiB for a pipe), whatever size is asked.
  static char output_buffer[64 * 1024];
  if (!stdout_terminal) std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  } else {
    // A locale that is named but not installed (common in containers)
    // still says which character set the user types and reads.
    utf8_locale = NamesUtf8(CtypeLocaleName());
  }
}

ProgramInputs ReadProgramInputs(int argc, char** argv) {
  ProgramInputs inputs;
  inputs.args.assign(argv, argv + argc);
  if (inputs.args.size() > 1) {
    inputs.search.bytes = inputs.args[1];
    inputs.search.utf8_locale = utf8_locale;
    // The character itself only where it can be shown: on a terminal.
    inputs.search.quote_refused = stderr_terminal;
  }
  return inputs;
}

const char* ProgramVariable(const char* name) { return std::getenv(name); }

void WriteHostText(std::FILE* stream, std::string_view sjis) {
  std::string utf8;
  if (utf8_locale && isatty(fileno(stream)) && Convert(sjis, "UTF-8", "CP932", utf8)) {
    sjis = utf8;
  }
  if (std::fwrite(sjis.data(), 1, sjis.size(), stream) != sjis.size() && stream == stdout) {
    FailOutput(errno);
  }
}

void WriteHostMatch(std::string_view path, long long line_no) {
  std::string shown;
  if (stdout_terminal) {
    shown = PathForTerminal(path, utf8_locale);
    path = shown;
  }
  // " (LINE)\n", without a string made for each line.
  char tail[32];
  int n = std::snprintf(tail, sizeof tail, " (%lld)\n", line_no);
  if (std::fwrite(path.data(), 1, path.size(), stdout) != path.size() ||
      std::fwrite(tail, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
    FailOutput(errno);
  }
}

void WriteHostUtf8(std::string_view utf8) {
  if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size()) FailOutput(errno);
}

bool OutputIsTerminal() { return stdout_terminal; }

bool TerminalShowsUtf8() { return utf8_locale; }

bool TakeColourSequences() { return true; }

std::string RowPath(std::string_view path) { return std::string(path); }

void FlushHostOutput() {
  if (std::fflush(stdout) != 0) FailOutput(errno);
}

void DropHostOutput() { __fpurge(stdout); }

void WriteHostMessage(const Message& message) {
  std::string line;
  for (const Message::Piece& piece : message.pieces()) {
    line += piece.given && stderr_terminal ? PathForTerminal(piece.text, utf8_locale) : piece.text;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void EndAsClosedPipe() {
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

}  // namespace kotosagu
