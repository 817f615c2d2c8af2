// The scan of one file: its bytes read in large blocks through the stream
// matcher, decoded first where the file is read in an encoding other than
// code page 932, with the holes of sparse files passed over.
#ifndef KOTOSAGU_SEARCH_FILE_SCAN_H_
#define KOTOSAGU_SEARCH_FILE_SCAN_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "text/compiled_pattern.h"
#include "text/encoding.h"
#include "text/stream_matcher.h"
#include "text/text_decoder.h"
#include "text/utf8_feed.h"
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

 private:
  // One file's scan, through to its end or the first refusal.
  class Run;

  const CompiledPattern& pattern_;
  const Encoding reading_;
  StreamMatcher matcher_;
  TextDecoder decoder_;
  Utf8Feed utf8_;
  // Moves the `window` bytes at `at` in the buffer to where they stood in
  // their page, but in its first page, where a block more may follow them,
  // and returns where they start: the buffer grows to hold the window a
  // file's encoding is judged over (and the page), the first time one
  // needs it.
  std::size_t KeepRoomForWindow(std::size_t at, std::size_t window);

  // Blocks are read to the start of a page: the kernel's copy into a
  // destination part way into a cache line is markedly slower.
  struct PageAlignedDelete {
    void operator()(unsigned char* bytes) const;
  };
  using ReadBuffer = std::unique_ptr<unsigned char[], PageAlignedDelete>;
  static ReadBuffer NewReadBuffer(std::size_t size);

  // One read block, or with room for the judged window too, and the
  // decoded text of one, each made at the first scan that needs it.
  ReadBuffer buffer_;
  std::size_t buffer_size_ = 0;
  std::unique_ptr<unsigned char[]> decoded_;
  // The matches a file read as UTF-8 on trial holds until it is settled.
  std::vector<LineNumber> held_matches_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_SEARCH_FILE_SCAN_H_
