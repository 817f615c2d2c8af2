// The run request: the three texts a search starts from, taken from the
// command line and the KOTOSAGU environment variable.
#ifndef KOTOSAGU_CLI_RUN_REQUEST_H_
#define KOTOSAGU_CLI_RUN_REQUEST_H_

#include <string>

namespace kotosagu {

// The file-name specification used when the command line gives none: its
// leading "-" selects exclusion, then 26 patterns of files not worth
// searching.
extern const char default_exclusions[];

struct RunRequest {
  std::string search_text;  // the first argument, unchanged
  std::string file_spec;    // handed to SetFileSpec
  std::string drive_list;   // the drive and directory arguments joined by ";"
};

// Builds the request from `argc` and `argv` as the program entry receives
// them (argv[0] is the program; argc is at least 3). A second argument that
// starts with "/" is the file-name specification, without the "/", and the
// drives follow it; otherwise the file-name specification is
// default_exclusions, with ";" and `kotosagu_env` appended when that is set
// and not empty.
RunRequest BuildRunRequest(int argc, const char* const* argv, const char* kotosagu_env);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_RUN_REQUEST_H_
