#include "search/file_scan.h"

#include <cstddef>
#include <cstdint>

namespace kotosagu {

FileScanner::FileScanner(const CompiledPattern& pattern, Encoding reading)
    : reading_(reading), parts_(pattern) {}

bool FileScanner::Scan(HostFile& file, const std::function<bool(LineNumber)>& on_match,
                       const std::function<bool()>& after_block) {
  TextFeed feed(parts_, reading_, on_match);
  bool going = true;
  while (going) {
    if (std::uint64_t hole = file.SkipHole()) {
      going = feed.Hole(hole);
      continue;
    }
    std::size_t room = 0;
    unsigned char* const at = feed.BlockRoom(&room);
    const std::size_t size = file.Read(at, room);
    if (size == 0) break;
    going = feed.Take(size);
    if (going && after_block && !after_block()) return false;
  }
  if (going) feed.End();
  return !feed.refused();
}

}  // namespace kotosagu
