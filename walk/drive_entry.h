// Finding the directory a drive entry names, as the first level of its walk.
// One implementation per host (drive_entry_posix.cc, drive_entry_win32.cc):
// on POSIX every drive letter names the root of the one file tree, on
// Windows it is the real drive.
#ifndef KOTOSAGU_WALK_DRIVE_ENTRY_H_
#define KOTOSAGU_WALK_DRIVE_ENTRY_H_

#include <string>
#include <string_view>

#include "walk/find_record.h"

namespace kotosagu {

// How a drive entry is written.
enum class EntryKind {
  kDrive,     // "X:", then components separated by "\" or "/"
  kHostPath,  // a path of the host's own, as written, without a drive letter
};

// Opens the directory that `entry` names into `level`. A kDrive entry is
// found as the walk always found it: "X:" then its components, each the
// exact name where that is a directory, else one found ignoring case (see
// the host's file). A kHostPath is opened as the host opens the path, and
// nothing else; where the host has no room for it whole, as its components
// lead one after another. False, with the reason in `*error` (an errno
// value), when it names nothing that is a directory that can be read.
//
// Where `shown` is given, it receives the host's own path of what was
// opened, for printing: the entry as written, each component of a kDrive
// entry replaced by the name it matched on disk (the ones not found as
// written), joined by the host's separator; "." for the working directory
// alone. Filled in even where the entry names nothing.
bool OpenDriveEntry(std::string_view entry, EntryKind kind, HostDirectory* level, int* error,
                    std::string* shown = nullptr);

// The separator of the host's own paths: "/" on POSIX, "\" on Windows.
char HostSeparator();

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_DRIVE_ENTRY_H_
