#include "search/file_scan.h"

#include <cstdint>

namespace kotosagu {
namespace {

constexpr size_t kBlockSize = 64 * 1024;

}  // namespace

FileScanner::FileScanner(const CompiledPattern& pattern) : matcher_(pattern) {}

bool FileScanner::Scan(HostFile& file, const std::function<bool(LineNumber)>& on_match,
                       const std::function<bool()>& after_block) {
  if (!buffer_) buffer_.reset(new unsigned char[kBlockSize]);
  matcher_.Reset();
  LineNumber line_no = 1;
  bool refused = false;
  auto report = [&](LineNumber line) {
    if (!on_match(line)) {
      refused = true;
      return false;
    }
    return line != 0;
  };
  for (;;) {
    if (std::uint64_t hole = file.SkipHole()) {
      // A hole reads as zeros. The first may be the second byte of a waiting
      // lead byte, the next judges the text binary, and the rest change
      // nothing, so two stand for all of them.
      static const unsigned char kZeros[2] = {0, 0};
      if (!matcher_.FeedBlock(kZeros, hole < 2 ? 1 : 2, line_no, report)) break;
      continue;
    }
    size_t size = file.Read(buffer_.get(), kBlockSize);
    if (size == 0) break;
    if (!matcher_.FeedBlock(buffer_.get(), size, line_no, report)) break;
    if (after_block && !after_block()) return false;
  }
  return !refused;
}

}  // namespace kotosagu
