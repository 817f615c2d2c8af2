// The files a search picks, scanned here and now on the walk's thread, as
// the walk finds them.
#ifndef KOTOSAGU_SEARCH_SCANS_HERE_H_
#define KOTOSAGU_SEARCH_SCANS_HERE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "search/file_scan.h"
#include "search/picked_files.h"
#include "search/search_output.h"
#include "text/encoding.h"
#include "text/feed/compiled_pattern.h"

namespace kotosagu {

class ScansHere : public PickedFiles {
 public:
  // Scans for `pattern`, reading files in `reading`, and reports to
  // `output`; both outlive it.
  ScansHere(const CompiledPattern& pattern, Encoding reading, SearchOutput& output);

  // With a budget set, a file larger than what is left of it is not
  // scanned: it is left for others (over_budget), and nothing is said.
  bool Scan(const FindRecord& entry, const std::string& path) override;
  void ReportUnreadable(Unreadable what, const std::string& path, int error) override;
  bool BetweenDirectories() override { return !stopped_; }
  bool stopped() const override { return stopped_; }

  // The bytes of the files that Scan may scan from now on, by the sizes the
  // host gives at their open; or no bound (nullopt).
  void SetBudget(std::optional<std::uint64_t> bytes) {
    budget_ = bytes;
    over_budget_ = false;
  }
  // Whether the last Scan left its file for others: it would have gone
  // over the budget.
  bool over_budget() const { return over_budget_; }

 private:
  FileScanner scanner_;
  SearchOutput& output_;
  const bool shows_text_;  // matches go with their text
  std::string row_;        // the row of one, reused
  bool stopped_ = false;   // the output took no more
  std::optional<std::uint64_t> budget_;
  bool over_budget_ = false;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_SCANS_HERE_H_
