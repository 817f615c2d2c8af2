// The program entry: checks the argument count and builds the run request.

#include <cstdlib>

#include "cli/run_request.h"
#include "cli/usage.h"

int main(int argc, char** argv) {
  if (argc < 3) kotosagu::PrintUsage();
  kotosagu::RunRequest request = kotosagu::BuildRunRequest(argc, argv, std::getenv("KOTOSAGU"));
  (void)request;  // The search run takes it from here.
  return 0;
}
