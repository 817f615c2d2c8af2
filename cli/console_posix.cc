#include "cli/console.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kotosagu {
namespace {

bool utf8_locale = false;
int output_error = 0;  // errno of standard output's first failed write, or 0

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

// Takes note of standard output's failure with `error` (an errno value):
// says why on standard error, unless the reader went away, and drops what
// the stream holds back, so that nothing is written again at exit.
void FailOutput(int error) {
  if (output_error != 0) return;
  output_error = error != 0 ? error : EIO;
  __fpurge(stdout);
  if (output_error != EPIPE) {
    std::fprintf(stderr, "kotosagu: cannot write standard output: %s\n",
                 std::strerror(output_error));
  }
}

}  // namespace

void InitConsole() {
  // Lowest first, so that each open fills the slot it is meant for.
  HoldOpen(0, O_RDONLY);
  HoldOpen(1, O_RDONLY);
  HoldOpen(2, O_WRONLY);
  signal(SIGPIPE, SIG_IGN);
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

const char* ProgramVariable(const char* name) { return std::getenv(name); }

std::string SearchTextFromArgument(const char* argument) {
  std::string converted;
  if (utf8_locale && Convert(argument, "CP932", "UTF-8", converted)) return converted;
  return argument;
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
  std::string line(path);
  line += " (";
  line += std::to_string(line_no);
  line += ")\n";
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) FailOutput(errno);
  return output_error == 0;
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
