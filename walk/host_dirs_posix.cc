// The chain of directories on POSIX systems. Directories are opened one
// level at a time relative to their parent, and only a bounded window of the
// deepest levels stays open; a level that fell out of the window is reopened
// through ".." of its child, or failing that by names from the nearest open
// ancestor, and must be the same directory (device and inode) as before. The
// walk stays on the device of its entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "walk/drive_entry.h"
#include "walk/host_directory_posix.h"
#include "walk/host_dirs.h"
#include "walk/host_listing_posix.h"
#include "walk/shared_descriptors.h"

namespace kotosagu {
namespace {

// Levels below the drive entry's own that stay open at once. The drive
// entry's level stays open for the whole walk.
constexpr size_t kOpenLevels = 32;

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

bool SameDirectory(int fd, const HostDirectory& level) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == level.device && st.st_ino == level.inode;
}

}  // namespace

// levels[0] is the drive entry's directory. Every level in [1, first_open)
// is closed; `open` counts the open levels above levels[0].
struct HostWalk::State final : SpareLevels {
  explicit State(SharedDescriptors* shared) { Share(shared); }
  ~State() { Share(nullptr); }

  void Share(SharedDescriptors* with) {
    if (shared != nullptr) shared->SetSpareLevels(nullptr);
    shared = with;
    if (shared != nullptr) shared->SetSpareLevels(this);
  }

  std::vector<std::unique_ptr<HostDirectory>> levels;
  size_t first_open = 1;
  size_t open = 0;

  SharedDescriptors* shared = nullptr;  // where to turn when the levels give none back
  int error = 0;                        // why the last Start, List or Descend failed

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

  // Closes every open level that need not be open: all but the deepest and
  // the drive entry's. False when there was none.
  bool Close() override {
    size_t before = open;
    Trim(levels.size() > 1 ? 1 : 0);
    return open < before;
  }

  // Close, and when that gives nothing, waits for the others to give some.
  bool FreeDescriptors() { return Close() || (shared != nullptr && shared->WaitForDescriptors()); }

  // Reopens the closed level `index` (at least 1): through ".." of the
  // level below it when that is open, else by names from the nearest open
  // ancestor. Each step must meet the directory recorded for it.
  bool Reopen(size_t index) {
    if (index + 1 < levels.size() && levels[index + 1]->fd() >= 0) {
      const HostDirectory* below = levels[index + 1].get();
      int fd = OpenFreeing(below, [below] { return openat(below->fd(), "..", kDirectoryFlags); });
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

HostWalk::HostWalk(SharedDescriptors* shared) : state_(std::make_unique<State>(shared)) {}

HostWalk::~HostWalk() { state_->Clear(); }

void HostWalk::Share(SharedDescriptors* shared) { state_->Share(shared); }

bool HostWalk::Start(std::string_view entry, EntryKind kind, std::string* shown) {
  state_->Clear();
  auto level = std::make_unique<HostDirectory>();
  if (!OpenDriveEntry(entry, kind, level.get(), &state_->error, shown)) return false;
  level->free_descriptors = [state = state_.get()] { return state->FreeDescriptors(); };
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
  int fd = OpenFreeing(s.levels.back().get(), [&] {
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
  level->free_descriptors = s.levels.back()->free_descriptors;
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

}  // namespace kotosagu
