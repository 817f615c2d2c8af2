// The run request: the three texts a search starts from, taken from the
// command line and the KOTOSAGU environment variable, and the argument that
// gave the file-name patterns, if one did.
#ifndef KOTOSAGU_CLI_RUN_REQUEST_H_
#define KOTOSAGU_CLI_RUN_REQUEST_H_

#include <string>
#include <vector>

#include "text/search_source.h"
#include "walk/tree_walker.h"

namespace kotosagu {

// The file-name specification used when the command line gives none: its
// leading "-" selects exclusion, then 26 patterns of files not worth
// searching.
extern const char default_exclusions[];

struct RunRequest {
  std::string search_text;  // the first argument, as the search reads it
  // Where search_text's bytes come from: converted from Unicode, or as given.
  SearchSource search_source = SearchSource::kRaw;
  std::string file_spec;                // handed to SetFileSpec
  std::string drive_list;               // the drive and directory arguments joined by ";"
  std::vector<std::string> drive_args;  // the same arguments one by one
  // The second argument when it gave file_spec, "/" and all; else empty.
  std::string patterns_argument;
};

// Builds the request from the program's arguments `args` (args[0] is the
// program, and at least two follow) and `search_text`, the first argument
// in the Shift-JIS the search reads (ProgramInputs). A second
// argument that starts with "/" is the file-name specification, without the
// "/", and the drives follow it; otherwise the file-name specification is
// default_exclusions, with ";" and `kotosagu_env` appended when that is set
// and not empty. In the host form (`form`), a second argument that starts
// with "/" and holds another "/" is a directory: no file name holds a "/".
RunRequest BuildRunRequest(const std::vector<std::string>& args, std::string search_text,
                           const char* kotosagu_env, PathForm form = PathForm::kDos);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_RUN_REQUEST_H_
