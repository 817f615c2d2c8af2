// The chain of directories on POSIX systems. Directories are opened one
// level at a time relative to their parent, and only a bounded window of the
// deepest levels stays open, besides the drive entry's; where descriptors
// run out, every level but the deepest is let go, the drive entry's too. A
// level that was let go is reopened through ".." of its child, or failing
// that by names from the nearest open ancestor, or from the drive entry
// found again, and must be the same directory (device and inode) as before.
// The walk stays on the device of its entry.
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
#include "walk/file_table.h"
#include "walk/host_directory_posix.h"
#include "walk/host_dirs.h"
#include "walk/host_listing_posix.h"
#include "walk/shared_descriptors.h"

namespace kotosagu {
namespace {

// Levels below the drive entry's own that stay open at once. The drive
// entry's level stays open too, unless descriptors run out.
constexpr size_t kOpenLevels = 32;

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

bool SameDirectory(int fd, const DirectoryPlace& place) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == place.device && st.st_ino == place.inode;
}

// Whether an open of a level that failed with `error` found it gone from
// where it was (removed, moved, replaced) rather than out of reach.
bool IsGone(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

}  // namespace

// levels[0] is the drive entry's directory. Every level in [1, first_open)
// is closed; `open` counts the open levels above levels[0]. The deepest
// level is open, but where it could not be found again on the way back up
// (and then nothing more is taken from it).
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
  int error = 0;                        // why the last Start, List, Descend or Ascend failed

  void Clear() {
    levels.clear();
    first_open = 1;
    open = 0;
  }

  // Lets go of the level's descriptor; it closes once no held file needs it.
  void CloseLevel(size_t index) {
    if (levels[index]->open == nullptr) return;
    levels[index]->open.reset();
    if (index > 0) --open;
  }

  // Closes the shallowest open levels above levels[0] until at most `keep`
  // stay open.
  void Trim(size_t keep) {
    while (open > keep) {
      while (levels[first_open]->open == nullptr) ++first_open;
      CloseLevel(first_open);
    }
  }

  void SetOpen(size_t index, int fd) {
    levels[index]->open = std::make_shared<FileHold>(fd);
    if (index == 0) return;
    ++open;
    first_open = std::min(first_open, index);
  }

  // Closes every open level but the deepest open one, the drive entry's
  // included. False when there was none.
  bool Close() override {
    const size_t before = open;
    Trim(1);
    const bool entry_level = open > 0 && levels[0]->open != nullptr;
    if (entry_level) CloseLevel(0);
    return open < before || entry_level;
  }

  // Close, and when that gives nothing, waits for the others to give some;
  // what threads with tables of their own left to close goes first.
  bool FreeDescriptors() {
    const bool left = DescriptorsLeft();
    CloseLeftDescriptors();
    return Close() || left || (shared != nullptr && shared->WaitForDescriptors());
  }

  // Opens the drive entry again as levels[0], which must be the directory
  // it was. False, with the reason in `error` (0 when the entry names
  // another directory now, or none), when it is not found so.
  bool FindEntryAgain() {
    const DirectoryPlace& entry = *levels[0]->place;
    HostDirectory found;
    int reason = 0;
    bool opened = OpenDriveEntry(entry.name, entry.kind, &found, &reason);
    for (int attempt = 0; !opened && OutOfDescriptors(reason) && attempt < kFreeingAttempts;
         ++attempt) {
      if (!FreeDescriptors()) break;
      opened = OpenDriveEntry(entry.name, entry.kind, &found, &reason);
    }
    if (!opened || found.place->device != entry.device || found.place->inode != entry.inode) {
      error = !opened && !IsGone(reason) ? reason : 0;
      return false;
    }
    levels[0]->open = std::move(found.open);
    return true;
  }

  // Reopens the closed level `index`, the parent of the deepest, which the
  // walk is leaving: through ".." of that level, else by names from the
  // nearest open ancestor or from the drive entry found again. Each step
  // must meet the directory recorded for it. False, with the reason in
  // `error` (0 when the level is gone from where it was), when it cannot.
  bool Reopen(size_t index) {
    HostDirectory* below = levels[index + 1].get();
    if (below->fd() >= 0) {
      int fd = OpenFreeing(below, [below] { return openat(below->fd(), "..", kDirectoryFlags); });
      if (fd >= 0 && SameDirectory(fd, *levels[index]->place)) {
        SetOpen(index, fd);
        return true;
      }
      CloseFd(fd);
      // Moved away, or out of reach: it leads nowhere now.
      CloseLevel(index + 1);
    }
    size_t ancestor = index;
    while (ancestor > 0 && levels[ancestor]->fd() < 0) --ancestor;
    if (levels[ancestor]->fd() < 0 && !FindEntryAgain()) return false;
    // The levels on the way down stay open only until the next is: each
    // is then the deepest open one, and the one that descriptors running
    // out leave open.
    for (size_t k = ancestor + 1; k <= index; ++k) {
      HostDirectory* parent = levels[k - 1].get();
      const char* name = levels[k]->place->name.c_str();
      int fd = OpenFreeing(parent, [parent, name] {
        return openat(parent->fd(), name, kDirectoryFlags | O_NOFOLLOW);
      });
      int reason = errno;
      if (k - 1 > ancestor) CloseLevel(k - 1);
      if (fd >= 0 && !SameDirectory(fd, *levels[k]->place)) {
        close(fd);
        fd = -1;
        reason = ENOENT;
      }
      if (fd < 0) {
        error = IsGone(reason) ? 0 : reason;
        return false;
      }
      SetOpen(k, fd);
    }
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
  const int fd = directory->fd();
  if (fd < 0) return false;
  size_t first = records->size();
  bool listed = ListLevel(directory, [&](const char* name, unsigned char type) {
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
  const HostDirectory* parent = s.levels.back().get();
  int fd = OpenFreeing(parent, [&] {
    return openat(parent->fd(), entry.name.c_str(), kDirectoryFlags | O_NOFOLLOW);
  });
  if (fd < 0) {
    if (IsGone(errno)) return Descent::kPassedOver;
    s.error = errno;
    return Descent::kUnreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != s.levels[0]->place->device) {
    close(fd);
    return Descent::kPassedOver;
  }
  auto level = std::make_unique<HostDirectory>();
  level->place = std::make_shared<const DirectoryPlace>(
      DirectoryPlace{parent->place, entry.name, EntryKind::kDrive, st.st_dev, st.st_ino});
  level->free_descriptors = parent->free_descriptors;
  s.levels.push_back(std::move(level));
  s.SetOpen(s.levels.size() - 1, fd);
  s.Trim(kOpenLevels);
  return Descent::kEntered;
}

bool HostWalk::Ascend() {
  State& s = *state_;
  if (s.levels.size() < 2) return false;
  s.error = 0;
  const size_t parent = s.levels.size() - 2;
  const bool found = s.levels[parent]->fd() >= 0 || s.Reopen(parent);
  s.CloseLevel(s.levels.size() - 1);
  s.levels.pop_back();
  return found;
}

int HostWalk::error() const { return state_->error; }

int OpenPlace(const DirectoryPlace& place) {
  // From the drive entry down: the places above it, deepest first.
  std::vector<const DirectoryPlace*> way;
  for (const DirectoryPlace* at = &place; at != nullptr; at = at->parent.get()) way.push_back(at);
  const DirectoryPlace& entry = *way.back();
  HostDirectory found;
  int reason = 0;
  if (!OpenDriveEntry(entry.name, entry.kind, &found, &reason)) {
    errno = reason;
    return -1;
  }
  if (found.place->device != entry.device || found.place->inode != entry.inode) {
    errno = ENOENT;
    return -1;
  }
  int fd = found.open->listing == nullptr ? std::exchange(found.open->fd, -1)
                                          : fcntl(found.open->fd, F_DUPFD_CLOEXEC, 0);
  for (size_t k = way.size() - 1; fd >= 0 && k-- > 0;) {
    int next = openat(fd, way[k]->name.c_str(), kDirectoryFlags | O_NOFOLLOW);
    int saved = errno;
    close(fd);
    if (next >= 0 && !SameDirectory(next, *way[k])) {
      close(next);
      next = -1;
      saved = ENOENT;
    }
    errno = saved;
    fd = next;
  }
  return fd;
}

}  // namespace kotosagu
