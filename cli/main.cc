// The program entry: checks the argument count, builds the run request and
// runs the search.

#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/console.h"
#include "cli/run_request.h"
#include "cli/search_run.h"
#include "cli/usage.h"

int main(int argc, char** argv) {
  kotosagu::InitConsole();
  if (argc < 3) kotosagu::PrintUsage();
  try {
    kotosagu::RunRequest request = kotosagu::BuildRunRequest(argc, argv, std::getenv("KOTOSAGU"));
    request.search_text = kotosagu::SearchTextFromArgument(argv[1]);
    kotosagu::ExitStatus status = kotosagu::RunSearch(request);
    kotosagu::FlushOutput();
    return status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("kotosagu: out of memory\n", stderr);
    return kotosagu::kFailed;
  }
}
