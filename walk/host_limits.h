// What the host allows the process to hold at once, for sizing the work
// done in parallel. One implementation per host (host_limits_posix.cc,
// host_limits_win32.cc).
#ifndef KOTOSAGU_WALK_HOST_LIMITS_H_
#define KOTOSAGU_WALK_HOST_LIMITS_H_

#include <cstdint>

namespace kotosagu {

// How many files the process may hold open at once: a very large number
// where the host sets no such limit.
std::uint64_t OpenFileLimit();

// How many more files the process may open now: the open-file limit less
// the descriptors already open below it (the standard streams, and any a
// parent left open); a very large number where the host sets no limit.
std::uint64_t FreeDescriptors();

// How many bytes of address space the process may take (every thread's
// stack and every allocator's reserve count): a very large number where the
// host sets no such limit.
std::uint64_t AddressSpaceLimit();

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_LIMITS_H_
