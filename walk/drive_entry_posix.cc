// Drive entries on POSIX systems. Every drive letter names the root of the
// one file tree, so "X:\a\b" is /a/b, while "X:a" (nothing after the colon
// but a name) is relative to the working directory; "\" and "/" both
// separate. The entry's components come upper case from the drive list (as
// written, where paths are the host's own), so each must be a directory
// found as the exact name when that is one, else as the first directory in
// byte order whose name equals it ignoring ASCII case (or, in a directory
// that may be searched but not listed, as its lower-case form). The
// components the entry only passes through need search permission, not
// read permission; only the directory it names must be readable. A host
// path is opened as written, a "\" a byte of a name; one longer than the
// host takes whole, a component at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "walk/ascii_case.h"
#include "walk/drive_entry.h"
#include "walk/host_directory_posix.h"
#include "walk/host_listing_posix.h"

namespace kotosagu {
namespace {

// A directory passed through on the way to a drive entry's: only searched,
// never listed.
#if defined(O_PATH)
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kPassFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassFlags = kDirectoryFlags;
#endif

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Opens the directory `component` in the directory `fd`, following links,
// with `flags`: the exact name when it is a directory, else the first
// directory in byte order whose name equals it ignoring ASCII case. That
// needs `fd` to be readable; when it may only be searched, the name in
// lower case (as it is mostly typed) is tried in its place. Returns -1 with
// errno set when there is none; else the name opened is in `*found`.
int OpenComponent(int fd, const std::string& component, int flags, std::string* found) {
  *found = component;
  int child = openat(fd, component.c_str(), flags);
  if (child >= 0 || (errno != ENOENT && errno != ENOTDIR)) return child;
  int error = errno;  // ENOTDIR: the exact name is something else
  int readable = openat(fd, ".", kDirectoryFlags);
  if (readable < 0) {
    int listing_error = errno;
    std::string lower = component;
    LowerAscii(&lower);
    if (lower != component) {
      child = openat(fd, lower.c_str(), flags);
      if (child >= 0) *found = lower;
      if (child >= 0 || (errno != ENOENT && errno != ENOTDIR)) return child;
    }
    // Not found without a look that was not allowed.
    errno = listing_error;
    return -1;
  }
  std::vector<std::string> names;
  bool listed = ForEachEntry(readable, [&](const char* name, unsigned char) {
    if (name != component && EqualsIgnoringAsciiCase(name, component)) names.push_back(name);
  });
  int listing_error = errno;
  if (!listed) {
    // Not looked at in full: why is the answer, not what was not seen.
    errno = listing_error;
    return -1;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    child = openat(fd, name.c_str(), flags);
    if (child >= 0) {
      *found = name;
      return child;
    }
    if (errno != ENOENT && errno != ENOTDIR) return -1;
    if (errno == ENOTDIR) error = ENOTDIR;
  }
  errno = error;
  return -1;
}

// Opens the directory `path` names, a host path the host refused as too
// long (ENAMETOOLONG), one component at a time, each where the ones before
// it led, as the host resolves a path: links followed, "." and ".." in the
// directory reached so far, from the root or the working directory.
// Returns -1 with errno set when that fails, at the first component that
// does, for the host's reason.
int OpenByComponents(const std::string& path) {
  std::vector<std::string> components;
  for (size_t i = 0; i < path.size();) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) components.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  int fd = AT_FDCWD;
  if (path[0] == '/') {
    fd = open("/", components.empty() ? kDirectoryFlags : kPassFlags);
    if (fd < 0) return -1;
  }
  for (size_t k = 0; k < components.size(); ++k) {
    int child = openat(fd, components[k].c_str(),
                       k + 1 == components.size() ? kDirectoryFlags : kPassFlags);
    int saved = errno;
    if (fd != AT_FDCWD) close(fd);
    errno = saved;
    fd = child;
    if (fd < 0) return -1;
  }
  return fd;
}

// The host path of a drive entry's components: from the root, or from the
// working directory ("." where there are none).
std::string HostPathOf(bool from_root, const std::vector<std::string>& components) {
  std::string path = from_root ? "/" : "";
  for (const std::string& component : components) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += component;
  }
  return path.empty() ? "." : path;
}

}  // namespace

char HostSeparator() { return '/'; }

bool OpenDriveEntry(std::string_view entry, EntryKind kind, HostDirectory* level, int* error,
                    std::string* shown) {
  int fd = -1;
  if (kind == EntryKind::kHostPath) {
    std::string path(entry);
    fd = open(path.c_str(), kDirectoryFlags);
    if (fd < 0 && errno == ENAMETOOLONG) fd = OpenByComponents(path);
    if (shown != nullptr) *shown = std::move(path);
  } else {
    std::string_view rest = entry.substr(std::min<size_t>(2, entry.size()));
    // The components, and then the directory they lead to, the only one
    // that is opened for reading.
    std::vector<std::string> components;
    for (size_t i = 0; i < rest.size();) {
      if (IsSeparator(rest[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < rest.size() && !IsSeparator(rest[end])) ++end;
      components.emplace_back(rest.substr(i, end - i));
      i = end;
    }
    const bool from_root = rest.empty() || IsSeparator(rest[0]);
    fd = open(from_root ? "/" : ".", components.empty() ? kDirectoryFlags : kPassFlags);
    std::string found;
    for (size_t k = 0; fd >= 0 && k < components.size(); ++k) {
      int child = OpenComponent(fd, components[k],
                                k + 1 == components.size() ? kDirectoryFlags : kPassFlags, &found);
      int saved = errno;
      close(fd);
      if (child >= 0) components[k] = found;
      errno = saved;
      fd = child;
    }
    if (shown != nullptr) *shown = HostPathOf(from_root, components);
  }
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  level->open = std::make_shared<FileHold>(fd);
  level->place = std::make_shared<const DirectoryPlace>(
      DirectoryPlace{nullptr, std::string(entry), kind, st.st_dev, st.st_ino});
  return true;
}

}  // namespace kotosagu
