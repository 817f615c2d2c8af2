// The program entry: checks the argument count, builds the run request and
// runs the search. It is the only place the program ends.

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "cli/console.h"
#include "cli/messages.h"
#include "cli/processors.h"
#include "cli/run_request.h"
#include "cli/search_run.h"
#include "cli/thread_setting.h"
#include "cli/usage.h"

int main(int argc, char** argv) {
  kotosagu::InitConsole();
  kotosagu::ExitStatus status = kotosagu::kFoundMatch;
  try {
    kotosagu::ProgramInputs inputs = kotosagu::ReadProgramInputs(argc, argv);
    const char* setting = kotosagu::ProgramVariable("KOTOSAGU_THREADS");
    const std::string thread_setting = setting != nullptr ? setting : "";
    const int threads = kotosagu::ThreadsFromSetting(setting, kotosagu::AvailableProcessors());
    if (inputs.args.size() < 3) {
      kotosagu::PrintUsage();
    } else if (threads == 0) {
      kotosagu::WriteMessage(kotosagu::BadThreadSetting(thread_setting, kotosagu::kMaxThreads));
      status = kotosagu::kFailed;
    } else if (inputs.unwritable) {
      kotosagu::WriteMessage(
          kotosagu::UnwritableSearchText(inputs.unwritable->code, inputs.unwritable->shown));
      status = kotosagu::kFailed;
    } else {
      status =
          kotosagu::RunSearch(kotosagu::BuildRunRequest(inputs.args, std::move(inputs.search_text),
                                                        kotosagu::ProgramVariable("KOTOSAGU")),
                              threads);
    }
  } catch (const std::bad_alloc&) {
    kotosagu::FlushOutput();
    std::fputs(kotosagu::kOutOfMemory, stderr);
    status = kotosagu::kFailed;
  }
  if (!kotosagu::FlushOutput()) status = kotosagu::kFailed;
  if (kotosagu::OutputPipeClosed()) kotosagu::EndAsClosedPipe();
  return status;
}
