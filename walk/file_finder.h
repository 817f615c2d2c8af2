// One directory's entries, handed out one at a time, as the walk asks for
// them.
#ifndef KOTOSAGU_WALK_FILE_FINDER_H_
#define KOTOSAGU_WALK_FILE_FINDER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kotosagu {

// An open directory as the host layer keeps it (walk/host.h).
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

// Lists one directory that the host has open: the constructor reads its
// entries whole, Next hands them out in the host's order (byte order of the
// names on POSIX). A null directory lists nothing.
class FileFinder {
 public:
  explicit FileFinder(HostDirectory* directory);

  // The next entry, or null when the listing is over. The record stays valid
  // as long as the finder.
  const FindRecord* Next();

  // Ends the listing early: Next gives nothing more.
  void Abandon() { next_ = records_.size(); }

 private:
  std::vector<FindRecord> records_;
  size_t next_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_FILE_FINDER_H_
