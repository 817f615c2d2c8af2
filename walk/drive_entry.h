// Finding the directory a drive entry names, as the first level of its walk.
// One implementation per host (drive_entry_posix.cc, drive_entry_win32.cc):
// on POSIX every drive letter names the root of the one file tree, on
// Windows it is the real drive.
#ifndef KOTOSAGU_WALK_DRIVE_ENTRY_H_
#define KOTOSAGU_WALK_DRIVE_ENTRY_H_

#include <string_view>

#include "walk/find_record.h"

namespace kotosagu {

// Opens the directory that `drive_entry` names ("X:", then components
// separated by "\" or "/", in upper case as the drive list stores them) into
// `level`. False, with the reason in `*error` (an errno value), when it names
// nothing that is a directory that can be read.
bool OpenDriveEntry(std::string_view drive_entry, HostDirectory* level, int* error);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_DRIVE_ENTRY_H_
