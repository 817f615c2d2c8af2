// The host's reasons for a failure as errno values, so that every layer
// above the host speaks of them alike. Windows only (host_error_win32.cc):
// POSIX has errno already.
#ifndef KOTOSAGU_WALK_HOST_ERROR_H_
#define KOTOSAGU_WALK_HOST_ERROR_H_

namespace kotosagu {

// The errno value for the Windows error `error` (a GetLastError value):
// EIO for one without a closer match.
int ErrnoOfHostError(unsigned long error);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_ERROR_H_
