#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>

#include "walk/host_limits.h"

namespace kotosagu {
namespace {

std::uint64_t SoftLimit(int resource) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::uint64_t OpenFileLimit() { return SoftLimit(RLIMIT_NOFILE); }

// The open descriptors are counted from the host's list of them where it has
// one (/proc/self/fd), else by asking after each number below the limit, or
// below 65,536 where the limit is higher (those above count as free).
std::uint64_t FreeDescriptors() {
  const std::uint64_t limit = OpenFileLimit();
  if (limit == UINT64_MAX) return limit;
  std::uint64_t open = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
      char* end = nullptr;
      unsigned long fd = std::strtoul(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || static_cast<int>(fd) == own) continue;
      if (fd < limit) ++open;
    }
    closedir(fds);
  } else {
    for (std::uint64_t fd = 0; fd < limit && fd < 65536; ++fd) {
      if (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
    }
  }
  return open < limit ? limit - open : 0;
}

std::uint64_t AddressSpaceLimit() { return SoftLimit(RLIMIT_AS); }

}  // namespace kotosagu
