#include "cli/run_request.h"

namespace kotosagu {

const char default_exclusions[] =
    "-*.sy?;*.com;*.exe;*.?86;*.bmp;*.dll;*.drv;*.fo?;*.grp;*.pif;*.scr;*.wav;*.vid;*.obj;"
    "*.ovl;dblspace.*;*.dic;*.par;*.fnt;*.lzh;*.hlp;*.lib;*.ttf;*.jfr;*.ad;*.mid";
static_assert(sizeof default_exclusions - 1 == 160, "the built-in list is 160 characters");

RunRequest BuildRunRequest(int argc, const char* const* argv, const char* kotosagu_env) {
  RunRequest request;
  request.search_text = argv[1];
  int first_drive = 2;
  if (argv[2][0] == '/') {
    request.file_spec = argv[2] + 1;
    first_drive = 3;
  } else {
    request.file_spec = default_exclusions;
    if (kotosagu_env != nullptr && *kotosagu_env != '\0') {
      request.file_spec += ';';
      request.file_spec += kotosagu_env;
    }
  }
  for (int i = first_drive; i < argc; ++i) {
    if (i > first_drive) request.drive_list += ';';
    request.drive_list += argv[i];
  }
  return request;
}

}  // namespace kotosagu
