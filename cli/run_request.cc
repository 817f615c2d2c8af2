#include "cli/run_request.h"

#include <utility>

namespace kotosagu {

const char default_exclusions[] =
    "-*.sy?;*.com;*.exe;*.?86;*.bmp;*.dll;*.drv;*.fo?;*.grp;*.pif;*.scr;*.wav;*.vid;*.obj;"
    "*.ovl;dblspace.*;*.dic;*.par;*.fnt;*.lzh;*.hlp;*.lib;*.ttf;*.jfr;*.ad;*.mid";
static_assert(sizeof default_exclusions - 1 == 160, "the built-in list is 160 characters");

RunRequest BuildRunRequest(const std::vector<std::string>& args, std::string search_text,
                           const char* kotosagu_env, PathForm form) {
  RunRequest request;
  request.search_text = std::move(search_text);
  size_t first_drive = 2;
  const bool host_directory = form == PathForm::kHost && args[2].find('/', 1) != std::string::npos;
  if (args[2][0] == '/' && !host_directory) {
    request.file_spec = args[2].substr(1);
    request.patterns_argument = args[2];
    first_drive = 3;
  } else {
    request.file_spec = default_exclusions;
    if (kotosagu_env != nullptr && *kotosagu_env != '\0') {
      request.file_spec += ';';
      request.file_spec += kotosagu_env;
    }
  }
  // The drive arguments become one list, as the drive list syntax reads
  // it: SetDrives splits it again at ";", "," and spaces, so an argument
  // that holds a space (given in quotes) is two drive entries, as it would
  // be within one argument.
  for (size_t i = first_drive; i < args.size(); ++i) {
    if (i > first_drive) request.drive_list += ';';
    request.drive_list += args[i];
    request.drive_args.push_back(args[i]);
  }
  return request;
}

}  // namespace kotosagu
