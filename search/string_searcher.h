// The search object: a walker that scans the files its selection mode picks
// and reports every match of the compiled search pattern.
#ifndef KOTOSAGU_SEARCH_STRING_SEARCHER_H_
#define KOTOSAGU_SEARCH_STRING_SEARCHER_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "search/ordered_scans.h"
#include "search/picked_files.h"
#include "search/scans_here.h"
#include "search/search_output.h"
#include "text/encoding.h"
#include "text/feed/compiled_pattern.h"
#include "text/search_source.h"
#include "walk/find_record.h"
#include "walk/key_source.h"
#include "walk/tree_walker.h"

namespace kotosagu {

class StringSearcher : public TreeWalker {
 public:
  // Compiles `search_text` (Shift-JIS, its bytes from `source`) into the
  // pattern, for files read in `reading`; until SetFileSpec says otherwise,
  // files that match a name pattern are skipped. Results go to `output`;
  // when it takes no more, the search stops.
  StringSearcher(std::string_view search_text, SearchOutput& output,
                 Encoding reading = Encoding::kCp932, SearchSource source = SearchSource::kRaw);
  ~StringSearcher() override;

  // Walks the drives and scans the files the selection picks, on
  // `parallel.workers` workers while the walk runs on a thread of its own,
  // or on this thread as the walk finds them (Run) where that is 1 or less
  // or the host's limits allow no more. Unless `parallel.threads_at_once`,
  // the walk scans on this thread first, until the files come to more than
  // kAloneBytes or the search takes longer than kAloneFor: only then do
  // threads start, and the walk goes on on its own. `output` sees the same
  // calls in the same order either way, and `keys` is polled at the same
  // places of the walk: before every entry.
  WalkEnd Search(KeySource& keys, const OrderedScansOptions& parallel);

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

  // What the walk scans on the calling thread before threads start.
  static constexpr std::uint64_t kAloneBytes = 1 << 20;
  static constexpr std::chrono::milliseconds kAloneFor{1};

 protected:
  // True when files that match a name pattern are skipped and all others
  // scanned; false when only those are scanned.
  bool exclude_mode() const { return exclude_mode_; }

 private:
  // A file the walk lists, scanned when the selection `picked` it; either
  // way, a search that is stopped ends the walk here.
  void OnFile(bool picked, const FindRecord& entry, const std::string& path);

  SearchOutput& output_;
  const CompiledPattern pattern_;
  const Encoding reading_;  // the encoding the files are read in
  bool exclude_mode_ = true;
  ScansHere here_;
  PickedFiles* files_ = &here_;  // here_, or the workers while a search runs on them
  // While the walk scans on the calling thread before threads start: until
  // when.
  bool alone_ = false;
  std::chrono::steady_clock::time_point alone_until_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_STRING_SEARCHER_H_
