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
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "cli/utf8.h"

namespace kotosagu {
namespace {

bool utf8_locale = false;
bool stdout_terminal = false;  // standard output is a terminal: paths are shown safe
bool stderr_terminal = false;
int output_error = 0;  // errno of standard output's first failed write, or 0

// Converts all of `text` with iconv, or returns false when any of it cannot
// be converted; `failed_at` then tells where in `text` the conversion
// stopped.
bool Convert(std::string_view text, const char* to, const char* from, std::string& out,
             size_t* failed_at = nullptr) {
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
      if (failed_at != nullptr) *failed_at = static_cast<size_t>(in_ptr - in.data());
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

// Takes note of standard output's failure with `error` (an errno value):
// says why on standard error, unless the reader went away, and drops what
// the stream holds back, so that nothing is written again at exit.
void FailOutput(int error) {
  if (output_error != 0) return;
  output_error = error != 0 ? error : EIO;
  __fpurge(stdout);
  if (output_error != EPIPE) {
    std::fputs(CannotWriteOutput(output_error).text, stderr);
  }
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
  // for a search with many lines. A terminal keeps its line buffering.
  if (!stdout_terminal) std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  } else {
    // A locale that is named but not installed (common in containers)
    // still says which character set the user types and reads.
    utf8_locale = NamesUtf8(CtypeLocaleName());
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

const char* ProgramVariable(const char* name) { return std::getenv(name); }

bool SearchText(const std::vector<std::string>& args, std::string* text) {
  const std::string& argument = args[1];
  size_t failed_at = 0;
  if (!utf8_locale || !IsUtf8(argument) || Convert(argument, "CP932", "UTF-8", *text, &failed_at)) {
    if (!utf8_locale || !IsUtf8(argument)) *text = argument;
    return true;
  }
  char32_t code = 0;
  size_t length = 0;
  DecodeUtf8(std::string_view(argument).substr(failed_at), &code, &length);
  // The character itself only where it can be shown: on a terminal.
  std::string message =
      UnwritableSearchText(code, isatty(STDERR_FILENO) ? argument.substr(failed_at, length) : "");
  std::fputs(message.c_str(), stderr);
  return false;
}

bool WriteText(std::FILE* stream, std::string_view sjis) {
  if (stream == stdout && output_error != 0) return false;
  std::string utf8;
  if (utf8_locale && isatty(fileno(stream)) && Convert(sjis, "UTF-8", "CP932", utf8)) {
    sjis = utf8;
  }
  if (std::fwrite(sjis.data(), 1, sjis.size(), stream) != sjis.size() && stream == stdout) {
    FailOutput(errno);
  }
  return stream != stdout || output_error == 0;
}

bool WriteMatch(std::string_view path, long long line_no) {
  if (output_error != 0) return false;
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
  return output_error == 0;
}

void WritePathMessage(std::string_view path, std::string_view text) {
  FlushOutput();
  std::string line = "kotosagu: ";
  line += stderr_terminal ? PathForTerminal(path, utf8_locale) : std::string(path);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool FlushOutput() {
  if (output_error == 0 && std::fflush(stdout) != 0) FailOutput(errno);
  return output_error == 0;
}

bool OutputFailed() { return output_error != 0; }

bool OutputPipeClosed() { return output_error == EPIPE; }

void EndAsClosedPipe() {
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

}  // namespace kotosagu
