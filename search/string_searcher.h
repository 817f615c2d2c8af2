// The search object: a walker that scans the files its selection mode picks
// and reports every match of the compiled search pattern.
#ifndef KOTOSAGU_SEARCH_STRING_SEARCHER_H_
#define KOTOSAGU_SEARCH_STRING_SEARCHER_H_

#include <string>
#include <string_view>

#include "search/file_scan.h"
#include "search/search_output.h"
#include "walk/find_record.h"
#include "walk/tree_walker.h"

namespace kotosagu {

class StringSearcher : public TreeWalker {
 public:
  // Compiles `search_text` (Shift-JIS) into the pattern; until SetFileSpec
  // says otherwise, files that match a name pattern are skipped. Matches go
  // to `output`; when it takes no more, the walk stops.
  StringSearcher(std::string_view search_text, SearchOutput& output);
  ~StringSearcher() override;

  // A leading "+" (or no sign) scans only the files that match a pattern, a
  // leading "-" every file except those; the rest is the pattern list.
  bool SetFileSpec(std::string_view spec) override;
  void OnListedFile(const FindRecord& entry, const std::string& path) override;
  void OnUnlistedFile(const FindRecord& entry, const std::string& path) override;
  // q or Q stops the search; any other key is consumed.
  WalkStep OnKey(unsigned char key) override;

  const std::string& pattern() const { return scanner_.pattern(); }

 protected:
  // True when files that match a name pattern are skipped and all others
  // scanned; false when only those are scanned.
  bool exclude_mode() const { return exclude_mode_; }

 private:
  // Scans the file `entry` names and reports each match with `path`. A file
  // that cannot be opened or is not a regular file is passed over.
  void ScanFile(const FindRecord& entry, const std::string& path);

  SearchOutput& output_;
  FileScanner scanner_;
  bool exclude_mode_ = true;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_STRING_SEARCHER_H_
