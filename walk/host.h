// What the walk needs from the host: opening the directory a drive entry
// names, listing and descending directories, and reading the files found.
// One implementation per host (host_posix.cc, host_win32.cc); what each
// keeps per directory and per entry stays inside it.
#ifndef KOTOSAGU_WALK_HOST_H_
#define KOTOSAGU_WALK_HOST_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "walk/file_finder.h"

namespace kotosagu {

// Appends the regular files and directories of `directory` to `records`, in
// byte order of their names, each pointing back at `directory`. Nothing else
// is listed: not the directory itself or its parent, nor links, devices,
// FIFOs or sockets. An unreadable directory lists nothing.
void ListDirectory(HostDirectory* directory, std::vector<FindRecord>* records);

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
// path the host takes. The host may close levels above the current one and
// reopen them on the way back up.
class HostWalk {
 public:
  HostWalk();
  ~HostWalk();
  HostWalk(const HostWalk&) = delete;
  HostWalk& operator=(const HostWalk&) = delete;

  // Opens the directory that `drive_entry` names ("X:" then components
  // separated by "\" or "/"; see the .cc for how a host maps it) as the only
  // level. False when it names nothing that is a directory; the walk of
  // that entry then yields nothing.
  bool Start(std::string_view drive_entry);

  // The current (deepest) level, or null before a successful Start. It stays
  // open until the next Descend or Ascend.
  HostDirectory* Current();

  // Opens `entry`, a directory listed in the current level, as the new
  // current level. Only kEntered changes the current level.
  Descent Descend(const FindRecord& entry);

  // Closes the current level and makes its parent current again. False when
  // the parent cannot be found again as it was (removed or moved away
  // meanwhile); the walk then takes nothing more from it.
  bool Ascend();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A regular file found by the walk, open for reading.
class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens `entry` in its directory, which must still be open (it is while
  // the entry is handed to a hook), without following a link and without
  // blocking. False when it cannot be opened or is not a regular file. Closes
  // any file opened before.
  bool Open(const FindRecord& entry);

  // Reads up to `size` bytes into `buffer`. Returns how many were read: 0 at
  // the end of the file, on an error, and when nothing is open.
  size_t Read(unsigned char* buffer, size_t size);

  // When the next bytes to read lie in a hole of a sparse file (bytes the
  // file system knows are zeros without storing them), moves past the hole
  // and returns its length; else returns 0 and moves nothing. A host that
  // cannot tell always returns 0, and the zeros are read.
  std::uint64_t SkipHole();

  void Close();

 private:
  std::intptr_t handle_ = -1;  // the host's handle of the open file, or -1
  std::uint64_t size_ = 0;     // the file's size when it was opened
  std::uint64_t done_ = 0;     // bytes read so far
  bool at_end_ = false;        // a short read reached the size: the end, without asking again
  bool sparse_ = false;        // fewer bytes stored than the size: the file may have holes
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_HOST_H_
