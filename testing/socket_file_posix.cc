/*
 * Makes a socket's directory entry for a test and reports the outcome as a gtest assertion result.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/socket_file.h"

namespace kotosagu::testing {

::testing::AssertionResult MakeSocketFile(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The terminating zero needs room too: of Linux's 108 bytes, a path may take 107.
  if (path.size() >= sizeof address.sun_path) {
    return ::testing::AssertionFailure() << "too long for a socket's address: " << path;
  }
  std::strcpy(address.sun_path, path.c_str());
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool bound = sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Saved first, since close may overwrite the errno of socket or bind.
  int error = errno;
  if (sock >= 0) close(sock);
  if (!bound) {
    return ::testing::AssertionFailure() << "socket " << path << ": " << std::strerror(error);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kotosagu::testing
