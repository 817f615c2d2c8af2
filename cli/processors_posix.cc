/*
 * Counts the calling thread's affinity mask; a failed call or an empty mask falls through to
 * sysconf.
 */
#include <sched.h>
#include <unistd.h>

#include "cli/processors.h"

namespace kotosagu {

int AvailableProcessors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which becomes 1.
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace kotosagu
