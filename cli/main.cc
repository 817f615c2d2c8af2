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
#include "cli/search_text.h"
#include "cli/settings.h"
#include "cli/usage.h"

namespace kotosagu {
namespace {

// The program on its `inputs`: the usage text, a message that refuses a
// setting or the search string, or the search. Returns the exit status.
ExitStatus Run(const ProgramInputs& inputs) {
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
  SearchText search = ReadSearchText(inputs.search, settings.encoding);
  if (search.refused) {
    WriteMessage(UnwritableSearchText(search.refused->code, search.refused->shown));
    return kFailed;
  }
  RunRequest request = BuildRunRequest(inputs.args, std::move(search.text),
                                       ProgramVariable("KOTOSAGU"), settings.paths);
  request.search_source = search.source;
  RowOptions rows;
  rows.format = settings.format;
  rows.colour = settings.colour;
  const char* no_colour = ProgramVariable("NO_COLOR");
  rows.no_colour = no_colour != nullptr && *no_colour != '\0';
  return RunSearch(request, settings.threads, settings.encoding, settings.paths, rows);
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
