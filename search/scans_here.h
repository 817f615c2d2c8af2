// The files a search picks, scanned here and now on the walk's thread, as
// the walk finds them.
#ifndef KOTOSAGU_SEARCH_SCANS_HERE_H_
#define KOTOSAGU_SEARCH_SCANS_HERE_H_

#include <string>

#include "search/file_scan.h"
#include "search/picked_files.h"
#include "search/search_output.h"
#include "text/compiled_pattern.h"

namespace kotosagu {

class ScansHere : public PickedFiles {
 public:
  // Scans for `pattern` and reports to `output`; both outlive it.
  ScansHere(const CompiledPattern& pattern, SearchOutput& output);

  bool Scan(const FindRecord& entry, const std::string& path) override;
  void ReportUnreadable(Unreadable what, const std::string& path, int error) override;
  bool BetweenDirectories() override { return !stopped_; }
  bool stopped() const override { return stopped_; }

 private:
  FileScanner scanner_;
  SearchOutput& output_;
  bool stopped_ = false;  // the output took no more
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SCANS_HERE_H_
