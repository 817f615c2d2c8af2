// The program entry: reads the command line and the settings, and runs the
// search, or says why not. It is the only place the program ends.

#include <cstdio>
#include <new>
#include <utility>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/processors.h"
#include "cli/run_request.h"
#include "cli/search_run.h"
#include "cli/settings.h"
#include "cli/usage.h"
#include "text/cp932_unicode.h"
#include "text/search_source.h"

namespace kotosagu {
namespace {

// The program on its `inputs`: the usage text, a message that refuses a
// setting or the search string, or the search. Returns the exit status.
ExitStatus Run(ProgramInputs inputs) {
  if (inputs.args.size() < 3) {
    PrintUsage();
    return kFoundMatch;
  }
  const SettingsRead read = ReadSettings(ProgramVariable, AvailableProcessors());
  if (read.refusal) {
    WriteMessage(*read.refusal);
    return kFailed;
  }
  const Settings& settings = read.settings;
  // Where files may be Unicode, a character that code page 932 cannot
  // write is searched for as it is.
  if (ReadsUnicode(settings.encoding) && inputs.search_unicode) {
    inputs.search_text = Cp932WithOwnCharacters(*inputs.search_unicode);
    inputs.unwritable.reset();
  }
  if (inputs.unwritable) {
    WriteMessage(UnwritableSearchText(inputs.unwritable->code, inputs.unwritable->shown));
    return kFailed;
  }
  RunRequest request = BuildRunRequest(inputs.args, std::move(inputs.search_text),
                                       ProgramVariable("KOTOSAGU"), settings.paths);
  // A string that came as Unicode was converted; any other is bytes.
  request.search_source = inputs.search_unicode ? SearchSource::kConverted : SearchSource::kRaw;
  return RunSearch(request, settings.threads, settings.encoding, settings.paths);
}

}  // namespace
}  // namespace kotosagu

int main(int argc, char** argv) {
  kotosagu::InitConsole();
  kotosagu::ExitStatus status = kotosagu::kFailed;
  try {
    status = kotosagu::Run(kotosagu::ReadProgramInputs(argc, argv));
  } catch (const std::bad_alloc&) {
    kotosagu::FlushOutput();
    std::fputs(kotosagu::kOutOfMemory, stderr);
    status = kotosagu::kFailed;
  }
  if (!kotosagu::FlushOutput()) status = kotosagu::kFailed;
  if (kotosagu::OutputPipeClosed()) kotosagu::EndAsClosedPipe();
  return status;
}
