/*
 * Guards standard output with one latched error: the host writers return nothing and report
 * failure through FailOutput, so the latch is tested again after each such write.
 */
#include "cli/console.h"

#include <cerrno>
#include <cstdio>

#include "cli/console_host.h"
#include "cli/messages.h"

namespace kotosagu {
namespace {

int output_error = 0;  // errno of standard output's first failed write, or 0

}  // namespace

void FailOutput(int error) {
  if (output_error != 0) return;
  // Zero means no failure here, so an unknown reason is kept as EIO.
  output_error = error != 0 ? error : EIO;
  // The Windows writer needs its buffer emptied here, as it still stores the current character
  // after a failed write.
  DropHostOutput();
  if (output_error != EPIPE) std::fputs(CannotWriteOutput(output_error).text, stderr);
}

bool OutputFailed() { return output_error != 0; }

bool OutputPipeClosed() { return output_error == EPIPE; }

bool WriteText(std::FILE* stream, std::string_view sjis) {
  if (stream == stdout && OutputFailed()) return false;
  WriteHostText(stream, sjis);
  return stream != stdout || !OutputFailed();
}

bool WriteMatch(std::string_view path, long long line_no) {
  if (OutputFailed()) return false;
  WriteHostMatch(path, line_no);
  return !OutputFailed();
}

bool WriteUtf8Output(std::string_view utf8) {
  if (OutputFailed()) return false;
  WriteHostUtf8(utf8);
  return !OutputFailed();
}

bool FlushOutput() {
  if (!OutputFailed()) FlushHostOutput();
  return !OutputFailed();
}

void WriteMessage(const Message& message) {
  // The result is ignored, so messages still reach standard error after standard output fails.
  FlushOutput();
  WriteHostMessage(message);
}

}  // namespace kotosagu
