// The scan of one file: its blocks read, the holes of sparse files passed
// over, and handed to the text feed, which brings them to the matcher in
// the file's encoding; and, for the forms that show matched text, that
// text read from the file while it is open.
#ifndef KOTOSAGU_SEARCH_FILE_SCAN_H_
#define KOTOSAGU_SEARCH_FILE_SCAN_H_

#include <cstdint>
#include <functional>

#include "text/encoding.h"
#include "text/feed/compiled_pattern.h"
#include "text/feed/match_text.h"
#include "text/feed/text_feed.h"
#include "text/line_number.h"
#include "walk/host_file.h"

namespace kotosagu {

// Scans files one after another with one matcher and one read buffer.
class FileScanner {
 public:
  // Scans for `pattern`, which must outlive the scanner, reading files in
  // `reading`, the encoding the pattern was made for.
  FileScanner(const CompiledPattern& pattern, Encoding reading);

  // Reads `file` from where it stands to its end through the matcher, from a
  // fresh matcher state and line 1, and calls `on_match(line_no)` for every
  // match, and `after_block()` (when given) after every block read. The
  // scan ends after the first match reported with line 0 (the file was
  // judged binary), and when either callback returns false; Scan then
  // returns false.
  bool Scan(HostFile& file, const std::function<bool(LineNumber)>& on_match,
            const std::function<bool()>& after_block = nullptr);

  // The same, with every match told with its text (MatchText): `file`
  // must be read from its start.
  bool ScanText(HostFile& file, const std::function<bool(const MatchText&)>& on_match,
                const std::function<bool()>& after_block = nullptr);

  // The bytes the last scan read (holes not counted).
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  // Reads `file` into `feed`.
  bool Feed(HostFile& file, TextFeed& feed, const std::function<bool()>& after_block);

  const Encoding reading_;
  TextFeed::Parts parts_;
  MatchTextReader texts_;
  MatchText text_;  // reused from match to match
  std::uint64_t bytes_read_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_FILE_SCAN_H_
