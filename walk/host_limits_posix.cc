#include <sys/resource.h>

#include <cstdint>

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

std::uint64_t AddressSpaceLimit() { return SoftLimit(RLIMIT_AS); }

}  // namespace kotosagu
