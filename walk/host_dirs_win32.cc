// The chain of directories on Windows. Names are code page 932 wherever the walk sees them (the
// wildcard test and the display path). Each directory keeps the wide names it listed, so an entry
// whose name has no code page 932 form is still opened by its own name. Levels are full paths with
// the "\\?\" prefix, which lifts the usual path limit up to the host's 32,767 wide characters; each
// level remembers the volume and file index it had, and a level taken up again on the way back must
// still have them. Links, junctions and mount points are passed over, which also keeps the walk on
// the volume of its drive entry.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "walk/code_page.h"
#include "walk/drive_entry.h"
#include "walk/host_directory_win32.h"
#include "walk/host_dirs.h"
#include "walk/host_error.h"
#include "walk/host_lookup_win32.h"

namespace kotosagu {
namespace {

// The longest path the host takes, in wide characters with the prefix.
constexpr size_t kMaxPath = 32767;

constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

struct HostWalk::State {
  std::vector<std::unique_ptr<HostDirectory>> levels;
  int error = 0;  // why the last Start, List or Descend failed
};

// Levels hold no descriptors here: the walk never runs out of them.
HostWalk::HostWalk(SharedDescriptors*) : state_(std::make_unique<State>()) {}

HostWalk::~HostWalk() = default;

void HostWalk::Share(SharedDescriptors*) {}

bool HostWalk::Start(std::string_view entry, EntryKind kind, std::string* shown) {
  state_->levels.clear();
  auto level = std::make_unique<HostDirectory>();
  if (!OpenDriveEntry(entry, kind, level.get(), &state_->error, shown)) return false;
  state_->levels.push_back(std::move(level));
  return true;
}

bool HostWalk::List(std::vector<FindRecord>* records) {
  if (state_->levels.empty()) return false;
  HostDirectory* directory = state_->levels.back().get();
  if (directory->path.empty()) return false;
  size_t first = records->size();
  DWORD error = ForEachEntry(directory->path, [&](const WIN32_FIND_DATAW& data) {
    // With FILE_ATTRIBUTE_REPARSE_POINT set, dwReserved0 is the reparse tag.
    if (IsNameLink(data.dwFileAttributes, data.dwReserved0)) return;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return;
    FindRecord record;
    record.attributes = static_cast<unsigned char>(data.dwFileAttributes & kDosAttributes);
    record.name = ToCodePage(data.cFileName);
    record.directory = directory;
    record.host_entry = directory->names.size();
    directory->names.emplace_back(data.cFileName);
    records->push_back(std::move(record));
  });
  // Names that share a code page 932 form (each with "?" for a character it
  // lacks) keep an order of their own, by their wide names.
  const std::vector<std::wstring>& names = directory->names;
  std::sort(records->begin() + first, records->end(),
            [&](const FindRecord& a, const FindRecord& b) {
              if (a.name != b.name) return a.name < b.name;
              return names[a.host_entry] < names[b.host_entry];
            });
  if (error == ERROR_SUCCESS) return true;
  state_->error = ErrnoOfHostError(error);
  return false;
}

Descent HostWalk::Descend(const FindRecord& entry) {
  State& s = *state_;
  if (s.levels.empty()) return Descent::kPassedOver;
  HostDirectory* parent = s.levels.back().get();
  if (entry.directory != parent || entry.host_entry >= parent->names.size()) {
    return Descent::kPassedOver;
  }
  std::wstring path = Join(parent->path, parent->names[entry.host_entry]);
  // Room for the "\*" of the listing.
  if (path.size() + 2 >= kMaxPath) return Descent::kPassedOver;
  Identity id;
  DWORD error = Identify(path, false, &id);
  if (IsNotThere(error)) return Descent::kPassedOver;
  if (error != ERROR_SUCCESS) {
    s.error = ErrnoOfHostError(error);
    return Descent::kUnreadable;
  }
  if (!(id.attributes & FILE_ATTRIBUTE_DIRECTORY) || IsNameLink(id.attributes, id.tag) ||
      id.volume != s.levels[0]->volume) {
    return Descent::kPassedOver;
  }
  auto level = std::make_unique<HostDirectory>();
  level->path = std::move(path);
  level->volume = id.volume;
  level->file_index = id.file_index;
  s.levels.push_back(std::move(level));
  return Descent::kEntered;
}

bool HostWalk::Ascend() {
  State& s = *state_;
  if (s.levels.size() < 2) return false;
  s.levels.pop_back();
  const HostDirectory& parent = *s.levels.back();
  // A level is its full path, never out of reach for want of descriptors:
  // one that is not found again as it was is gone.
  s.error = 0;
  // The drive entry's level may be reached through a link; the levels below
  // it never are.
  Identity id;
  return Identify(parent.path, s.levels.size() == 1, &id) == ERROR_SUCCESS &&
         id.volume == parent.volume && id.file_index == parent.file_index;
}

int HostWalk::error() const { return state_->error; }

}  // namespace kotosagu
