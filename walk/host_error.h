// The host's reasons for a failure as errno values, so that every layer
// above the host speaks of them alike.
#ifndef KOTOSAGU_WALK_HOST_ERROR_H_
#define KOTOSAGU_WALK_HOST_ERROR_H_

#include <cerrno>

namespace kotosagu {

// The errno value for the Windows error `error` (a GetLastError value):
// EIO for one without a closer match. Windows only (host_error_win32.cc):
// POSIX has errno already.
int ErrnoOfHostError(unsigned long error);

// Whether `error`, an errno value, says that descriptors ran out.
inline bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_ERROR_H_
