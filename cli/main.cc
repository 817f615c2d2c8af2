// The program entry: checks the argument count, builds the run request and
// runs the search.

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/run_request.h"
#include "cli/search_run.h"
#include "cli/usage.h"

int main(int argc, char** argv) {
  kotosagu::InitConsole();
  try {
    std::vector<std::string> args = kotosagu::ProgramArguments(argc, argv);
    if (args.size() < 3) kotosagu::PrintUsage();
    std::vector<const char*> arg_texts;
    for (const std::string& arg : args) arg_texts.push_back(arg.c_str());
    kotosagu::RunRequest request =
        kotosagu::BuildRunRequest(static_cast<int>(arg_texts.size()), arg_texts.data(),
                                  kotosagu::ProgramVariable("KOTOSAGU"));
    request.search_text = kotosagu::SearchTextFromArgument(arg_texts[1]);
    kotosagu::ExitStatus status = kotosagu::RunSearch(request);
    kotosagu::FlushOutput();
    return status;
  } catch (const std::bad_alloc&) {
    kotosagu::FlushOutput();
    std::fputs("kotosagu: out of memory\n", stderr);
    return kotosagu::kFailed;
  }
}
