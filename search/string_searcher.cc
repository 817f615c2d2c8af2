#include "search/string_searcher.h"

#include "text/pattern.h"
#include "walk/host_file.h"

namespace kotosagu {

StringSearcher::StringSearcher(std::string_view search_text, SearchOutput& output)
    : output_(output), scanner_(CompilePattern(search_text)) {}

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

WalkStep StringSearcher::OnKey(unsigned char key) {
  return key == 'q' || key == 'Q' ? WalkStep::kStop : WalkStep::kGoOn;
}

void StringSearcher::ScanFile(const FindRecord& entry, const std::string& path) {
  HostFile file;
  if (!file.Open(entry)) return;
  if (!scanner_.Scan(file, [&](LineNumber line) { return output_.OnMatch(path, line); })) {
    StopWalk();
  }
}

}  // namespace kotosagu
