// The program entry: checks the argument count, builds the run request and
// runs the search. It is the only place the program ends.

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "cli/console.h"
#include "cli/encoding_setting.h"
#include "cli/messages.h"
#include "cli/path_setting.h"
#include "cli/processors.h"
#include "cli/run_request.h"
#include "cli/search_run.h"
#include "cli/thread_setting.h"
#include "cli/usage.h"
#include "text/decode/cp932_unicode.h"
#include "text/search_source.h"

int main(int argc, char** argv) {
  kotosagu::InitConsole();
  kotosagu::ExitStatus status = kotosagu::kFoundMatch;
  try {
    kotosagu::ProgramInputs inputs = kotosagu::ReadProgramInputs(argc, argv);
    const char* setting = kotosagu::ProgramVariable("KOTOSAGU_THREADS");
    const std::string thread_setting = setting != nullptr ? setting : "";
    const int threads = kotosagu::ThreadsFromSetting(setting, kotosagu::AvailableProcessors());
    const char* encoding_setting = kotosagu::ProgramVariable("KOTOSAGU_ENCODING");
    const std::string encoding_name = encoding_setting != nullptr ? encoding_setting : "";
    const std::optional<kotosagu::Encoding> encoding =
        kotosagu::EncodingFromSetting(encoding_setting);
    const char* path_setting = kotosagu::ProgramVariable("KOTOSAGU_PATHS");
    const std::string path_name = path_setting != nullptr ? path_setting : "";
    const std::optional<kotosagu::PathForm> form = kotosagu::PathFormFromSetting(path_setting);
    // Where files may be Unicode, a character that code page 932 cannot
    // write is searched for as it is.
    if (encoding && kotosagu::ReadsUnicode(*encoding) && inputs.search_unicode) {
      inputs.search_text = kotosagu::Cp932WithOwnCharacters(*inputs.search_unicode);
      inputs.unwritable.reset();
    }
    if (inputs.args.size() < 3) {
      kotosagu::PrintUsage();
    } else if (threads == 0) {
      kotosagu::WriteMessage(kotosagu::BadThreadSetting(thread_setting, kotosagu::kMaxThreads));
      status = kotosagu::kFailed;
    } else if (!encoding) {
      kotosagu::WriteMessage(
          kotosagu::BadEncodingSetting(encoding_name, kotosagu::kEncodingValues));
      status = kotosagu::kFailed;
    } else if (!form) {
      kotosagu::WriteMessage(kotosagu::BadPathSetting(path_name, kotosagu::kPathValues));
      status = kotosagu::kFailed;
    } else if (inputs.unwritable) {
      kotosagu::WriteMessage(
          kotosagu::UnwritableSearchText(inputs.unwritable->code, inputs.unwritable->shown));
      status = kotosagu::kFailed;
    } else {
      kotosagu::RunRequest request = kotosagu::BuildRunRequest(
          inputs.args, std::move(inputs.search_text), kotosagu::ProgramVariable("KOTOSAGU"), *form);
      // A string that came as Unicode was converted; any other is bytes.
      request.search_source =
          inputs.search_unicode ? kotosagu::SearchSource::kConverted : kotosagu::SearchSource::kRaw;
      status = kotosagu::RunSearch(request, threads, *encoding, *form);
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
