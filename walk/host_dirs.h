// The walk's chain of open directories: from the directory a drive entry
// names, listing and descending directories, and coming back up. One
// implementation per host (host_dirs_posix.cc, host_dirs_win32.cc); what
// each keeps per directory and per entry stays inside it.
#ifndef KOTOSAGU_WALK_HOST_DIRS_H_
#define KOTOSAGU_WALK_HOST_DIRS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "walk/drive_entry.h"
#include "walk/find_record.h"
#include "walk/shared_descriptors.h"

namespace kotosagu {

// What became of an attempt to descend into a subdirectory.
enum class Descent {
  kEntered,     // the subdirectory is the current directory now
  kUnreadable,  // it is a directory that cannot be read; it yields no entries
  kPassedOver,  // it is gone, no longer a directory, or on another file system
};

// The chain of directories from a drive entry down to the one being listed.
// How a level is held is the host's: on POSIX each is opened relative to the
// one above it, never by its full path, so depth is not bounded by the
// host's path length; on Windows each is a full path, bounded by the longest
// path the host takes. The host may close levels above the current one, the
// drive entry's among them, and reopen them on the way back up.
class HostWalk {
 public:
  // `shared`, where given, is asked for descriptors when they run out and the
  // walk's spare levels give none back (on a host whose levels hold some).
  explicit HostWalk(SharedDescriptors* shared = nullptr);
  ~HostWalk();
  HostWalk(const HostWalk&) = delete;
  HostWalk& operator=(const HostWalk&) = delete;

  // From now on, asks `shared` (may be null) in place of the one given
  // before: for a walk that goes on on another thread, beside workers.
  void Share(SharedDescriptors* shared);

  // Opens the directory that `entry` names (walk/drive_entry.h, where
  // `shown` is explained) as the only level. False, with the reason in
  // error(), when it names nothing that is a directory that can be read;
  // the walk of that entry then yields nothing.
  bool Start(std::string_view entry, EntryKind kind = EntryKind::kDrive,
             std::string* shown = nullptr);

  // Appends the regular files and directories of the current (deepest)
  // level to `records`, in byte order of their names, each pointing back at
  // that level, which stays open while it is the current one. Nothing else
  // is listed: not the directory itself or its parent, nor links, devices,
  // FIFOs or sockets. False, with the reason in error(), when the directory
  // cannot be read (all of it or part of it); a walk before a successful
  // Start lists nothing.
  bool List(std::vector<FindRecord>* records);

  // Opens `entry`, a directory listed in the current level, as the new
  // current level. Only kEntered changes the current level; kUnreadable
  // leaves the reason in error().
  Descent Descend(const FindRecord& entry);

  // Closes the current level and makes its parent current again. False when
  // the parent cannot be found again as it was: removed or moved away
  // meanwhile (error() 0), or out of reach, as when descriptors run out
  // (error() says why); the walk then takes nothing more from it.
  bool Ascend();

  // Why the last Start, List, Descend or Ascend that failed did, as an
  // errno value.
  int error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_DIRS_H_
