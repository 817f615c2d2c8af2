#include "text/string_searcher.h"

#include <cstdint>

#include "text/pattern.h"
#include "walk/host.h"

namespace kotosagu {
namespace {

constexpr size_t kBlockSize = 256 * 1024;

}  // namespace

StringSearcher::StringSearcher(std::string_view search_text, SearchOutput& output)
    : output_(output), matcher_(CompilePattern(search_text)) {}

StringSearcher::~StringSearcher() = default;

bool StringSearcher::SetFileSpec(std::string_view spec) {
  if (!spec.empty() && spec[0] == '+') {
    exclude_mode_ = false;
    spec.remove_prefix(1);
  } else if (!spec.empty() && spec[0] == '-') {
    exclude_mode_ = true;
    spec.remove_prefix(1);
  } else {
    exclude_mode_ = false;
  }
  return TreeWalker::SetFileSpec(spec);
}

void StringSearcher::OnListedFile(const FindRecord& entry, const std::string& path) {
  if (!exclude_mode_) ScanFile(entry, path);
}

void StringSearcher::OnUnlistedFile(const FindRecord& entry, const std::string& path) {
  if (exclude_mode_) ScanFile(entry, path);
}

void StringSearcher::OnKey(unsigned char key) {
  if (key == 'q' || key == 'Q') output_.OnInterrupt();
}

void StringSearcher::ScanFile(const FindRecord& entry, const std::string& path) {
  HostFile file;
  if (!file.Open(entry)) return;
  if (!buffer_) buffer_.reset(new unsigned char[kBlockSize]);
  matcher_.Reset();
  LineNumber line_no = 1;
  auto report = [&](LineNumber line) {
    output_.OnMatch(path, line);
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
  }
}

}  // namespace kotosagu
