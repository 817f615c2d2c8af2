// The search object: a walker that scans the files its selection mode picks
// and reports every match of the compiled search pattern.
#ifndef KOTOSAGU_SEARCH_STRING_SEARCHER_H_
#define KOTOSAGU_SEARCH_STRING_SEARCHER_H_

#include <string>
#include <string_view>

#include "search/file_scan.h"
#include "search/ordered_scans.h"
#include "search/search_output.h"
#include "text/compiled_pattern.h"
#include "walk/find_record.h"
#include "walk/key_source.h"
#include "walk/tree_walker.h"

namespace kotosagu {

class StringSearcher : public TreeWalker {
 public:
  // Compiles `search_text` (Shift-JIS) into the pattern; until SetFileSpec
  // says otherwise, files that match a name pattern are skipped. Results go
  // to `output`; when it takes no more, the search stops.
  StringSearcher(std::string_view search_text, SearchOutput& output);
  ~StringSearcher() override;

  // Walks the drives and scans the files the selection picks: with
  // `threads.threads` at 1 or less in this thread, as the walk finds them
  // (Run); with more, on that many workers (at most as many as the host's
  // limits on open files and address space leave room for) while the walk
  // runs on a thread of its own.
  // `output` sees the same calls in the same order either way, and `keys`
  // is polled at the same places of the walk: before every entry.
  WalkEnd Search(KeySource& keys, const OrderedScansOptions& threads);

  // A leading "+" (or no sign) scans only the files that match a pattern, a
  // leading "-" every file except those; the rest is the pattern list.
  bool SetFileSpec(std::string_view spec) override;
  void OnListedFile(const FindRecord& entry, const std::string& path) override;
  void OnUnlistedFile(const FindRecord& entry, const std::string& path) override;
  void OnEnterDirectory(const FindRecord& entry, const std::string& path) override;
  void OnLeaveDirectory(const FindRecord& entry, const std::string& path) override;
  void OnUnreadableDirectory(const std::string& path, bool drive_entry, int error) override;
  // q or Q stops the search; any other key is consumed.
  WalkStep OnKey(unsigned char key) override;

 protected:
  // True when files that match a name pattern are skipped and all others
  // scanned; false when only those are scanned.
  bool exclude_mode() const { return exclude_mode_; }

 private:
  // A file the walk lists: scanned when the selection `picked` it; either
  // way, a search the workers' side has stopped ends the walk here.
  void OnFile(bool picked, const FindRecord& entry, const std::string& path);
  // Scans the file `entry` names and reports each match with `path`, or
  // hands it to the workers. A file that is gone or is not a regular file is
  // passed over; one that cannot be read is reported.
  void ScanFile(const FindRecord& entry, const std::string& path);
  // Hands what the walk added to the workers, and stops the walk once the
  // search is stopped.
  void FlushToWorkers();

  SearchOutput& output_;
  const CompiledPattern pattern_;
  FileScanner scanner_;
  bool exclude_mode_ = true;
  OrderedScans* workers_ = nullptr;  // while a search runs on workers
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_STRING_SEARCHER_H_
