// A library for tests to preload into the program (LD_PRELOAD): every call
// that makes a descriptor above KOTOSAGU_SHIM_HIGHEST fails as though the
// system's table of open files were full (ENFILE), or, with
// KOTOSAGU_SHIM_ERROR=EMFILE, the process's. The open-file limit shows
// nothing of it, as it shows nothing of a full system table. The first
// open of the name KOTOSAGU_SHIM_SLOW (the last component of the path
// given) takes 300 ms, so that the other threads of a search run ahead of
// it meanwhile. Without the variables every call goes through unchanged.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The highest descriptor a call may make, or -1 for no bound.
int Highest() {
  static const int highest = [] {
    const char* value = std::getenv("KOTOSAGU_SHIM_HIGHEST");
    return value != nullptr && *value != '\0' ? std::atoi(value) : -1;
  }();
  return highest;
}

int Refusal() {
  static const int error = [] {
    const char* value = std::getenv("KOTOSAGU_SHIM_ERROR");
    return value != nullptr && std::strcmp(value, "EMFILE") == 0 ? EMFILE : ENFILE;
  }();
  return error;
}

// Waits, before the first open of the name that is to be slow.
void SlowDown(const char* path) {
  static const char* const slow = std::getenv("KOTOSAGU_SHIM_SLOW");
  static std::atomic<bool> slowed{false};
  if (slow == nullptr || *slow == '\0' || slowed.load()) return;
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  if (std::strcmp(name, slow) != 0 || slowed.exchange(true)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// `fd` if it is within the bound (or the call failed); else closes it and
// fails.
int Bounded(int fd) {
  if (fd < 0 || Highest() < 0 || fd <= Highest()) return fd;
  close(fd);
  errno = Refusal();
  return -1;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument, where the flags ask for one.
mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  SlowDown(path);
  return Bounded(next(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(const char*, int, ...)>("open64");
  SlowDown(path);
  return Bounded(next(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  SlowDown(path);
  return Bounded(next(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  static auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  SlowDown(path);
  return Bounded(next(dir, path, flags, mode));
}

// What the C library's checked builds call in place of the four above.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dir, const char* path, int flags) { return openat(dir, path, flags); }
int __openat64_2(int dir, const char* path, int flags) { return openat64(dir, path, flags); }

int dup(int fd) {
  static auto next = Next<int (*)(int)>("dup");
  return Bounded(next(fd));
}

int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  long argument = va_arg(args, long);
  va_end(args);
  static auto next = Next<int (*)(int, int, ...)>("fcntl");
  int result = next(fd, command, argument);
  return command == F_DUPFD || command == F_DUPFD_CLOEXEC ? Bounded(result) : result;
}

int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  long argument = va_arg(args, long);
  va_end(args);
  static auto next = Next<int (*)(int, int, ...)>("fcntl64");
  int result = next(fd, command, argument);
  return command == F_DUPFD || command == F_DUPFD_CLOEXEC ? Bounded(result) : result;
}

}  // extern "C"
