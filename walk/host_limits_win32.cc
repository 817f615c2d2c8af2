#include <cstdint>

#include "walk/host_limits.h"

namespace kotosagu {

// Handles are not counted out to a process as POSIX descriptors are, and a
// process's address space is not capped below what the machine has.
std::uint64_t OpenFileLimit() { return UINT64_MAX; }

std::uint64_t FreeDescriptors() { return UINT64_MAX; }

std::uint64_t AddressSpaceLimit() { return UINT64_MAX; }

}  // namespace kotosagu
