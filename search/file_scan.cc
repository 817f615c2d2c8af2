/*
 * Runs a file through a text feed: both scans build a new TextFeed on the shared parts and drive
 * it with one loop, ScanText also reading each match's text back from the file.
 */
#include "search/file_scan.h"

#include <cstddef>
#include <cstdint>

namespace kotosagu {

FileScanner::FileScanner(const CompiledPattern& pattern, Encoding reading)
    : reading_(reading), parts_(pattern) {}

bool FileScanner::Scan(HostFile& file, const std::function<bool(LineNumber)>& on_match,
                       const std::function<bool()>& after_block) {
  TextFeed feed(parts_, reading_, on_match);
  return Feed(file, feed, after_block);
}

bool FileScanner::ScanText(HostFile& file, const std::function<bool(const MatchText&)>& on_match,
                           const std::function<bool()>& after_block) {
  const ReadAt read_at = [&file](std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    return file.ReadAt(offset, buffer, size);
  };
  texts_.Start(read_at);
  const std::function<bool(const MatchSpan&)> on_span = [&](const MatchSpan& span) {
    // Each match overwrites text_, so on_match must finish with it before returning.
    texts_.Read(span, &text_);
    return on_match(text_);
  };
  TextFeed feed(parts_, reading_, on_span);
  return Feed(file, feed, after_block);
}

bool FileScanner::Feed(HostFile& file, TextFeed& feed, const std::function<bool()>& after_block) {
  bytes_read_ = 0;
  bool going = true;
  while (going) {
    // A hole is fed by its length alone, adding nothing to bytes_read_ and calling no after_block.
    if (std::uint64_t hole = file.SkipHole()) {
      going = feed.Hole(hole);
      continue;
    }
    std::size_t room = 0;
    unsigned char* const at = feed.BlockRoom(&room);
    const std::size_t size = file.Read(at, room);
    // A failed read is not told from the end here; OrderedScans::ScanFile checks file.error()
    // afterwards.
    if (size == 0) break;
    bytes_read_ += size;
    going = feed.Take(size);
    if (going && after_block && !after_block()) return false;
  }
  // End is only for a file read through, not one stopped midway.
  if (going) feed.End();
  return !feed.refused();
}

}  // namespace kotosagu
