// A socket in a tree, for the tests on POSIX hosts that walk entries that
// are not regular files.
#ifndef KOTOSAGU_TESTING_SOCKET_FILE_H_
#define KOTOSAGU_TESTING_SOCKET_FILE_H_

#include <gtest/gtest.h>

#include <string>

namespace kotosagu::testing {

// Binds a Unix stream socket to `path` and closes it, which leaves the
// socket's entry in its directory. Fails when `path` is too long for a
// socket's address or the socket cannot be bound there.
::testing::AssertionResult MakeSocketFile(const std::string& path);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_SOCKET_FILE_H_
