// One entry of a directory as the walk sees it, and the attribute bits it
// carries.
#ifndef KOTOSAGU_WALK_FIND_RECORD_H_
#define KOTOSAGU_WALK_FIND_RECORD_H_

#include <cstddef>
#include <string>

namespace kotosagu {

// An open directory as the host keeps it (walk/host_directory_posix.h,
// walk/host_directory_win32.h), opaque to the walk.
struct HostDirectory;

// Attribute bits of a FindRecord, as DOS numbers them.
inline constexpr unsigned char kAttributeReadOnly = 0x01;
inline constexpr unsigned char kAttributeHidden = 0x02;
inline constexpr unsigned char kAttributeSystem = 0x04;
inline constexpr unsigned char kAttributeDirectory = 0x10;
inline constexpr unsigned char kAttributeArchive = 0x20;

// One entry of a directory: a regular file or a directory.
struct FindRecord {
  // kAttributeDirectory for a directory; the other bits are what the host
  // can tell without asking for more than the listing gives.
  unsigned char attributes = 0;
  // The entry's name exactly as the host reports it.
  std::string name;
  // The directory holding the entry, for HostFile::Open; owned by the walk.
  HostDirectory* directory = nullptr;
  // The entry's place in the host's own data for `directory`, for a host
  // that keeps more per entry than the name (a wide name on Windows).
  std::size_t host_entry = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_FIND_RECORD_H_
