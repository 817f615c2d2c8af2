// The chain of directories on POSIX systems.
//
// Drive entries: every drive letter names the root of the one file tree, so
// "X:\a\b" is /a/b, while "X:a" (nothing after the colon but a name) is
// relative to the working directory. "\" and "/" both separate. The entry's
// components come upper case from the drive list, so each must be a
// directory found as the exact name when that is one, else as the first
// directory in byte order whose name equals it ignoring ASCII case (or, in
// a directory that may be searched but not listed, as its lower-case
// form); names below the entry are used as the host lists them. The
// components the entry only passes through need search permission, not
// read permission; only the directory it names must be readable.
//
// Directories are opened one level at a time relative to their parent, and
// only a bounded window of the deepest levels stays open; a level that fell
// out of the window is reopened through ".." of its child, or failing that
// by names from the nearest open ancestor, and must be the same directory
// (device and inode) as before. The walk stays on the device of its entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "walk/ascii_case.h"
#include "walk/host_directory_posix.h"
#include "walk/host_dirs.h"

namespace kotosagu {
namespace {

// Levels below the drive entry's own that stay open at once. The drive
// entry's level stays open for the whole walk.
constexpr size_t kOpenLevels = 32;

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A directory passed through on the way to a drive entry's: only searched,
// never listed.
#if defined(O_PATH)
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kPassFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassFlags = kDirectoryFlags;
#endif

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Calls `visit(name, d_type)` for every entry of the directory open as `fd`
// (the walk's level `level`, if it is one) other than "." and "..". Returns
// false when it cannot be read at all. Memory running out is no unreadable
// directory: it throws std::bad_alloc, as the walk's own allocations do.
template <typename Visit>
bool ForEachEntry(int fd, const HostDirectory* level, Visit visit) {
  int copy = OpenWithRoom(level, [fd] { return fcntl(fd, F_DUPFD_CLOEXEC, 0); });
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    int error = errno;
    close(copy);
    if (error == ENOMEM) throw std::bad_alloc();
    errno = error;
    return false;
  }
  rewinddir(dir);
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    visit(name, entry->d_type);
    errno = 0;
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

// Opens the directory `component` in the directory `fd`, following links,
// with `flags`: the exact name when it is a directory, else the first
// directory in byte order whose name equals it ignoring ASCII case. That
// needs `fd` to be readable; when it may only be searched, the name in
// lower case (as it is mostly typed) is tried in its place. Returns -1 with
// errno set when there is none.
int OpenComponent(int fd, const std::string& component, int flags) {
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
      if (child >= 0 || (errno != ENOENT && errno != ENOTDIR)) return child;
    }
    // Not found without a look that was not allowed.
    errno = listing_error;
    return -1;
  }
  std::vector<std::string> names;
  ForEachEntry(readable, nullptr, [&](const char* name, unsigned char) {
    if (name != component && EqualsIgnoringAsciiCase(name, component)) names.push_back(name);
  });
  close(readable);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    child = openat(fd, name.c_str(), flags);
    if (child >= 0) return child;
    if (errno != ENOENT && errno != ENOTDIR) return -1;
    if (errno == ENOTDIR) error = ENOTDIR;
  }
  errno = error;
  return -1;
}

bool SameDirectory(int fd, const HostDirectory& level) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == level.device && st.st_ino == level.inode;
}

}  // namespace

// levels[0] is the drive entry's directory. Every level in [1, first_open)
// is closed; `open` counts the open levels above levels[0].
struct HostWalk::State {
  std::vector<std::unique_ptr<HostDirectory>> levels;
  size_t first_open = 1;
  size_t open = 0;

  std::function<bool()> room_waiter;  // asked for room when the levels give none
  int error = 0;                      // why the last Start, List or Descend failed

  void Clear() {
    levels.clear();
    first_open = 1;
    open = 0;
  }

  // Lets go of the level's descriptor; it closes once no held file needs it.
  void CloseLevel(HostDirectory* level) {
    if (level->open == nullptr) return;
    level->open.reset();
    --open;
  }

  // Closes the shallowest open levels above levels[0] until at most `keep`
  // stay open.
  void Trim(size_t keep) {
    while (open > keep) {
      while (levels[first_open]->open == nullptr) ++first_open;
      CloseLevel(levels[first_open].get());
    }
  }

  void SetOpen(size_t index, int fd) {
    levels[index]->open = std::make_shared<const FileHold>(fd);
    ++open;
    first_open = std::min(first_open, index);
  }

  // Gives back every open level that need not be open: all but the deepest
  // and the drive entry's. False when there was none.
  bool MakeRoom() {
    size_t before = open;
    Trim(levels.size() > 1 ? 1 : 0);
    return open < before;
  }

  // MakeRoom, and when that gives nothing, the room waiter.
  bool FindRoom() { return MakeRoom() || (room_waiter && room_waiter()); }

  // Reopens the closed level `index` (at least 1): through ".." of the
  // level below it when that is open, else by names from the nearest open
  // ancestor. Each step must meet the directory recorded for it.
  bool Reopen(size_t index) {
    if (index + 1 < levels.size() && levels[index + 1]->fd() >= 0) {
      const HostDirectory* below = levels[index + 1].get();
      int fd = OpenWithRoom(below, [below] { return openat(below->fd(), "..", kDirectoryFlags); });
      if (fd >= 0 && SameDirectory(fd, *levels[index])) {
        SetOpen(index, fd);
        return true;
      }
      CloseFd(fd);
    }
    size_t ancestor = index - 1;
    while (levels[ancestor]->fd() < 0) --ancestor;
    int fd = levels[ancestor]->fd();
    for (size_t k = ancestor + 1; k <= index; ++k) {
      int next = openat(fd, levels[k]->name.c_str(), kDirectoryFlags | O_NOFOLLOW);
      if (fd != levels[ancestor]->fd()) close(fd);
      if (next >= 0 && !SameDirectory(next, *levels[k])) {
        close(next);
        next = -1;
      }
      if (next < 0) return false;
      fd = next;
    }
    SetOpen(index, fd);
    return true;
  }
};

HostWalk::HostWalk() : state_(std::make_unique<State>()) {}

HostWalk::~HostWalk() { state_->Clear(); }

bool HostWalk::Start(std::string_view drive_entry) {
  state_->Clear();
  std::string_view rest = drive_entry.substr(std::min<size_t>(2, drive_entry.size()));
  // The components, and then the directory they lead to, the only one that
  // is opened for reading.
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
  const char* base = rest.empty() || IsSeparator(rest[0]) ? "/" : ".";
  int fd = open(base, components.empty() ? kDirectoryFlags : kPassFlags);
  for (size_t k = 0; fd >= 0 && k < components.size(); ++k) {
    int child =
        OpenComponent(fd, components[k], k + 1 == components.size() ? kDirectoryFlags : kPassFlags);
    int error = errno;
    close(fd);
    errno = error;
    fd = child;
  }
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    state_->error = errno;
    CloseFd(fd);
    return false;
  }
  auto level = std::make_unique<HostDirectory>();
  level->open = std::make_shared<const FileHold>(fd);
  level->device = st.st_dev;
  level->inode = st.st_ino;
  level->make_room = [state = state_.get()] { return state->FindRoom(); };
  state_->levels.push_back(std::move(level));
  return true;
}

bool HostWalk::List(std::vector<FindRecord>* records) {
  if (state_->levels.empty()) return false;
  HostDirectory* directory = state_->levels.back().get();
  int fd = directory->fd();
  if (fd < 0) return false;
  size_t first = records->size();
  bool listed = ForEachEntry(fd, directory, [&](const char* name, unsigned char type) {
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type != DT_DIR && type != DT_REG) return;
    FindRecord record;
    record.attributes = type == DT_DIR ? kAttributeDirectory : kAttributeArchive;
    if (name[0] == '.') record.attributes |= kAttributeHidden;
    record.name = name;
    record.directory = directory;
    records->push_back(std::move(record));
  });
  if (!listed) state_->error = errno;
  std::sort(records->begin() + first, records->end(),
            [](const FindRecord& a, const FindRecord& b) { return a.name < b.name; });
  return listed;
}

Descent HostWalk::Descend(const FindRecord& entry) {
  State& s = *state_;
  if (s.levels.empty() || s.levels.back()->fd() < 0) return Descent::kPassedOver;
  int parent = s.levels.back()->fd();
  int fd = OpenWithRoom(s.levels.back().get(), [&] {
    return openat(parent, entry.name.c_str(), kDirectoryFlags | O_NOFOLLOW);
  });
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return Descent::kPassedOver;
    s.error = errno;
    return Descent::kUnreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != s.levels[0]->device) {
    close(fd);
    return Descent::kPassedOver;
  }
  auto level = std::make_unique<HostDirectory>();
  level->device = st.st_dev;
  level->inode = st.st_ino;
  level->name = entry.name;
  level->make_room = s.levels.back()->make_room;
  s.levels.push_back(std::move(level));
  s.SetOpen(s.levels.size() - 1, fd);
  s.Trim(kOpenLevels);
  return Descent::kEntered;
}

bool HostWalk::Ascend() {
  State& s = *state_;
  if (s.levels.size() < 2) return false;
  size_t parent = s.levels.size() - 2;
  bool found = s.levels[parent]->fd() >= 0 || s.Reopen(parent);
  s.CloseLevel(s.levels.back().get());
  s.levels.pop_back();
  return found;
}

int HostWalk::error() const { return state_->error; }

bool HostWalk::MakeRoom() { return state_->MakeRoom(); }

void HostWalk::SetRoomWaiter(std::function<bool()> wait) { state_->room_waiter = std::move(wait); }

}  // namespace kotosagu
