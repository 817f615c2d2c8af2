// The form of drive entries and printed paths: KOTOSAGU_PATHS.
#ifndef KOTOSAGU_CLI_PATH_SETTING_H_
#define KOTOSAGU_CLI_PATH_SETTING_H_

#include <optional>

#include "walk/tree_walker.h"

namespace kotosagu {

// The values KOTOSAGU_PATHS takes, as a message lists them.
extern const char kPathValues[];

// The form for `setting`, the value of KOTOSAGU_PATHS (null when it is not
// set), compared ignoring ASCII case: the DOS form when it is not set or
// empty, or is dos; the host's own paths for host. Nothing for anything
// else.
std::optional<PathForm> PathFormFromSetting(const char* setting);

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_PATH_SETTING_H_
