// What a row of the forms that show matched text shows of a match: where
// its first character is, its lines' text in UTF-8, and where the match
// lies in it. Read from the file after the feed has found the match
// (text/feed/text_feed.h: MatchSpan), from the bytes the feed holds and,
// where the lines reach past them, by reads at an offset; never more of a
// line than a row shows.
#ifndef KOTOSAGU_TEXT_FEED_MATCH_TEXT_H_
#define KOTOSAGU_TEXT_FEED_MATCH_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/encoding.h"
#include "text/feed/text_feed.h"
#include "text/line_number.h"

namespace kotosagu {

// A line of more than kLongLine characters is shown from kAround characters
// before the match's first character to kAround after its last, with "…"
// where it is cut; so is a match of more than kLongLine characters, between
// its first kAround and its last.
inline constexpr std::uint64_t kLongLine = 1000;
inline constexpr std::uint64_t kAround = 100;

struct MatchText {
  LineNumber line = 0;        // where it ends, as every match reports; 0 for a binary file
  LineNumber start_line = 0;  // where its first character is
  // 1 + the bytes of that line's UTF-8 text before its first character,
  // counted in the whole line, however much of it `lines` shows.
  std::uint64_t column = 0;
  std::uint64_t offset = 0;      // its first byte in the file, as stored
  std::uint64_t end_offset = 0;  // just past its last byte
  // The lines it touches in UTF-8, from the start of the first to the end
  // of the last, with "\n" for each line break between them (LF or CR LF)
  // and none at the end; cut as kLongLine says.
  std::string lines;
  // Where the match lies in `lines`: the matched characters, the spaces and
  // line breaks inside it included.
  std::size_t match_begin = 0;
  std::size_t match_end = 0;
};

// Reads `size` bytes of the file at `offset` into `buffer`: how many it
// read, fewer only at the end of the file (or on an error).
using ReadAt =
    std::function<std::size_t(std::uint64_t offset, unsigned char* buffer, std::size_t size)>;

// Reads the text of the matches of one file after another, keeping what
// the matches of one line share: a line with many matches is read once.
class MatchTextReader {
 public:
  MatchTextReader();
  ~MatchTextReader();
  MatchTextReader(const MatchTextReader&) = delete;
  MatchTextReader& operator=(const MatchTextReader&) = delete;

  // Starts a file, whose bytes `read_at` reads; it must outlive the file's
  // matches.
  void Start(const ReadAt& read_at);

  // The text of the match at `span`, which comes after those read since
  // Start, into `text`. A match on line 0 is a binary file's: only its line.
  void Read(const MatchSpan& span, MatchText* text);

  // Where a line is read: its number, where it starts, and what comes
  // before `at` on it.
  struct Line;

 private:
  // The bytes at `offset`, at least as many as one character takes where
  // the file has them: a pointer to them and, in `available`, how many
  // follow there. Null at the end of the file.
  const unsigned char* Bytes(std::uint64_t offset, std::size_t* available);
  // Where the line that holds `offset` starts: after the last line feed
  // before it, not before `floor`.
  std::uint64_t LineStart(std::uint64_t offset, std::uint64_t floor);
  // The character at `offset`: its code point in `code_point`, and its
  // size; 0 at the end of the file. Where the file's encoding is not
  // settled (kAuto), its text has been ASCII so far, and the first byte of
  // 0x80 or more has it judged as the feed will judge it.
  int CharacterAt(std::uint64_t offset, char32_t* code_point);

  const ReadAt* read_at_ = nullptr;
  const MatchSpan* span_ = nullptr;  // the match being read
  Encoding encoding_ = Encoding::kCp932;
  Encoding judged_ = Encoding::kAuto;  // what kAuto judged for this file, once it has
  std::unique_ptr<Line> line_;
  // The bytes last read at an offset.
  std::unique_ptr<unsigned char[]> piece_;
  std::uint64_t piece_offset_ = 0;
  std::size_t piece_size_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_FEED_MATCH_TEXT_H_
