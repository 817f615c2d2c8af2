// The search object: a walker that scans the files its selection mode picks
// and reports every match of the compiled search pattern.
#ifndef KOTOSAGU_TEXT_STRING_SEARCHER_H_
#define KOTOSAGU_TEXT_STRING_SEARCHER_H_

#include <memory>
#include <string>
#include <string_view>

#include "text/stream_matcher.h"
#include "walk/file_finder.h"
#include "walk/tree_walker.h"

namespace kotosagu {

// Where the search object's results go; the program gives it the console.
class SearchOutput {
 public:
  virtual ~SearchOutput() = default;
  // A match ended on line `line_no` of the file at `path`; 0 when the file
  // had been judged binary before it.
  virtual void OnMatch(const std::string& path, LineNumber line_no) = 0;
  // The user asked to stop (q or Q): the search ends here, without return.
  [[noreturn]] virtual void OnInterrupt() = 0;
};

class StringSearcher : public TreeWalker {
 public:
  // Compiles `search_text` (Shift-JIS) into the pattern; until SetFileSpec
  // says otherwise, files that match a name pattern are skipped.
  StringSearcher(std::string_view search_text, SearchOutput& output);
  ~StringSearcher() override;

  // A leading "+" (or no sign) scans only the files that match a pattern, a
  // leading "-" every file except those; the rest is the pattern list.
  bool SetFileSpec(std::string_view spec) override;
  void OnListedFile(const FindRecord& entry, const std::string& path) override;
  void OnUnlistedFile(const FindRecord& entry, const std::string& path) override;
  // q or Q ends the search through SearchOutput::OnInterrupt; any other key
  // is consumed.
  void OnKey(unsigned char key) override;

  // Scans the file `entry` names and reports each match with `path`. A file
  // that cannot be opened or is not a regular file is passed over; the scan
  // ends after the first match reported with line 0.
  void ScanFile(const FindRecord& entry, const std::string& path);

  const std::string& pattern() const { return matcher_.pattern(); }
  bool exclude_mode() const { return exclude_mode_; }

 private:
  SearchOutput& output_;
  StreamMatcher matcher_;
  bool exclude_mode_ = true;
  std::unique_ptr<unsigned char[]> buffer_;  // one read block, reused for every file
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_STRING_SEARCHER_H_
