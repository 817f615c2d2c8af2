// How many processors the program may run on.
#ifndef KOTOSAGU_CLI_PROCESSORS_H_
#define KOTOSAGU_CLI_PROCESSORS_H_

namespace kotosagu {

// The processors this process may run on: those its affinity allows where
// the host has one, else those online; at least 1. One implementation per
// host (processors_posix.cc, processors_win32.cc).
int AvailableProcessors();

}  // namespace kotosagu

#endif  // KOTOSAGU_CLI_PROCESSORS_H_
