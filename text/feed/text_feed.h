// How one file's bytes reach the matcher: code page 932 as they stand,
// UTF-8 through its skip (text/feed/utf8_feed.h), UTF-16 and EUC-JP
// through the block decoder (text/decode/text_decoder.h), the way chosen
// once for the file, as soon as its encoding is settled; where the file's
// own bytes show its encoding (Encoding::kAuto), that is judged from them
// (text/decode/encoding_rule.h), with UTF-8 tried first. The caller reads
// the file a block at a time into the room the feed gives, hands over what
// it read, and tells it of the holes of a sparse file.
#ifndef KOTOSAGU_TEXT_FEED_TEXT_FEED_H_
#define KOTOSAGU_TEXT_FEED_TEXT_FEED_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "text/decode/text_decoder.h"
#include "text/encoding.h"
#include "text/feed/compiled_pattern.h"
#include "text/feed/utf8_feed.h"
#include "text/line_number.h"
#include "text/stream_matcher.h"

namespace kotosagu {

// Where a match lies, for the forms that show its text (MatchTextReader,
// text/feed/match_text.h).
struct MatchSpan {
  LineNumber line = 0;           // where it ends, as every match reports; 0 for a binary file
  LineNumber start_line = 0;     // where its first character is
  std::uint64_t offset = 0;      // the first byte of its first character, in the file as stored
  std::uint64_t end_offset = 0;  // just past its last character
  // The file's encoding, or kAuto where it is not settled yet: its text has
  // been ASCII up to here, and is judged from its first byte of 0x80 or more.
  Encoding encoding = Encoding::kCp932;
  std::uint64_t text_start = 0;  // where the text starts: after a byte-order mark
  // Bytes of the file that the feed holds as it reports the match, at
  // `held_offset` in it, which need not be read again.
  const unsigned char* held = nullptr;
  std::size_t held_size = 0;
  std::uint64_t held_offset = 0;
};

class TextFeed {
 public:
  // What one thread's feeds keep from one file to the next: the matcher,
  // the decoders, the buffer blocks are read into and the decoded text of
  // one, and the matches a trial holds.
  class Parts {
   public:
    // For `pattern`, which must outlive the parts.
    explicit Parts(const CompiledPattern& pattern);

   private:
    friend class TextFeed;

    // Moves the `window` bytes at `at` in the buffer to where they stood
    // in their page, but in its first page, where a block more may follow
    // them, and returns where they start: the buffer grows to hold the
    // window a file's encoding is judged over (and the page), the first
    // time one needs it.
    std::size_t KeepRoomForWindow(std::size_t at, std::size_t window);

    // Blocks are read to the start of a page: the kernel's copy into a
    // destination part way into a cache line is markedly slower.
    struct PageAlignedDelete {
      void operator()(unsigned char* bytes) const;
    };
    using ReadBuffer = std::unique_ptr<unsigned char[], PageAlignedDelete>;
    static ReadBuffer NewReadBuffer(std::size_t size);

    const CompiledPattern& pattern_;
    StreamMatcher matcher_;
    TextDecoder decoder_;
    Utf8Feed utf8_;
    // One read block, or with room for the judged window too, and the
    // decoded text of one, each made at the first file that needs it.
    ReadBuffer buffer_;
    std::size_t buffer_size_ = 0;
    std::unique_ptr<unsigned char[]> decoded_;
    // The matches a file read as UTF-8 on trial holds until it is settled.
    std::vector<LineNumber> held_matches_;
    std::vector<MatchSpan> held_spans_;
    // Where each byte of a block's decoded text comes from, where matches
    // are told with their spans (TextDecoder::Decode's ends), made at the
    // first file that needs it.
    std::unique_ptr<std::int32_t[]> decoded_ends_;
  };

  // Starts a file read in `reading`, from a fresh matcher state and line 1,
  // with `parts`, which no other feed uses while this one lives. Every match
  // goes to `on_match(line_no)`, which outlives the feed; a match on line 0
  // (the file was judged binary) is its last.
  TextFeed(Parts& parts, Encoding reading, const std::function<bool(LineNumber)>& on_match);
  // The same, with every match told as its span to `on_span(span)`, which
  // outlives the feed. The text is fed as above, but where the matcher
  // steps through it a byte at a time, where it keeps track of where a
  // match begins.
  TextFeed(Parts& parts, Encoding reading, const std::function<bool(const MatchSpan&)>& on_span);
  TextFeed(const TextFeed&) = delete;
  TextFeed& operator=(const TextFeed&) = delete;

  // Where the next block of the file is to be read, at the start of a
  // memory page, and in `size` how many bytes may go there.
  unsigned char* BlockRoom(std::size_t* size);
  // Takes the `size` bytes (1 or more) just read where BlockRoom said.
  // Returns false where the file is to be read no further: a match on line
  // 0 was reported, or `on_match` refused one (refused).
  bool Take(std::size_t size);
  // Takes a hole of `size` bytes (1 or more), which reads as zeros; returns
  // false as Take does.
  bool Hole(std::uint64_t size);
  // The end of the file, once Take and Hole have returned true for all of
  // it: what is still gathered is settled and fed, and a character the end
  // cuts judges the text binary.
  void End();

  // Whether `on_match` refused a match.
  bool refused() const { return refused_; }

 private:
  // How the text goes to the matcher once the encoding is settled, or while
  // the judged window is tried as UTF-8.
  enum class Way {
    kNone,     // not at all: the pattern can match nothing in the encoding
    kAsItIs,   // code page 932 as it stands, as is the ASCII before a window
    kUtf8,     // UTF-8 through its skip
    kDecoded,  // decoded a block at a time
  };
  // Where matches begin, for the spans (NoSpans): in code page 932 text,
  // as it stands or decoded, and in UTF-8 text, a character at a time.
  struct BlockSpans;
  struct CharacterSpans;

  TextFeed(Parts& parts, Encoding reading, const std::function<bool(LineNumber)>* on_match,
           const std::function<bool(const MatchSpan&)>* on_span);

  // The way for text in `encoding`.
  Way WayFor(Encoding encoding) const;
  // Starts feeding the text `way`.
  void Begin(Way way);

  // Hands a match on `line` to the caller; false where the scan ends.
  bool Report(LineNumber line);
  // The same for a match that ends just before `end_offset`, where
  // matches are told with their spans.
  bool ReportSpan(LineNumber line, std::uint64_t end_offset);
  // Hands `span` to the caller, with what it knows of the file; false where
  // the scan ends.
  bool TellSpan(MatchSpan& span);
  // The bytes of the file held in the buffer as it is now, from `from`, for
  // the spans.
  void HoldView(std::size_t from, std::size_t to);
  // Each false where the scan ends. The text at `offset` in the file, or
  // decoded with `ends` (TextDecoder::Decode's, from `offset`, its first
  // character starting at `first_start` from there).
  bool FeedText(const unsigned char* text, std::size_t size, std::uint64_t offset,
                const std::int32_t* ends = nullptr, std::int64_t first_start = 0);
  bool FeedUtf8(const unsigned char* bytes, std::size_t size, std::uint64_t offset,
                bool until_binary);
  bool FinishUtf8();
  bool FeedFile(const unsigned char* bytes, std::size_t size, std::uint64_t offset);
  bool FeedHole(std::uint64_t hole);
  // A `hole` while the encoding is judged: its zeros are gathered as read
  // bytes until the encoding is settled, and the rest of it fed as a hole.
  bool GatherHole(std::uint64_t hole);
  // The end of a file's decoded text, or a hole in it: a character still
  // held is cut.
  bool EndCharacter();
  // Goes on with the `gathered_` bytes at the start of the buffer, the
  // file ending after them where `ended`; settles the encoding where they
  // are enough to, or where the file ends.
  bool Gather(bool ended);
  // Settles the encoding as `encoding` and feeds the bytes gathered, the
  // first `mark` of them passed over.
  bool Settle(Encoding encoding, std::size_t mark);
  // Reads the window at `at` in the buffer as UTF-8 on trial, the ASCII
  // before it fed: most files whose encoding is judged are UTF-8, and the
  // trial judges and scans them in one pass.
  bool StartTrial(std::size_t at, bool ended);
  // Feeds the window's bytes gathered since, with the matches held; settles
  // the file as UTF-8 once the whole window, or the whole file, has gone
  // through with nothing judged binary or invalid, hands the matches on and
  // feeds what was gathered after the window. Anything else gives the trial
  // up: the window goes through the judgement as though it had never been
  // tried, from the state before it. A window whose end cuts a character
  // waits for a byte after it, or the file's end, which cuts the character.
  bool GoOnTrial(bool ended);
  // Settles the encoding by the judgement of the window, once a byte after
  // it is there (the file goes on) or the file ends, or once what is there
  // settles it.
  bool Judge(bool ended);
  // Where the buffer is full, moves the window to its first page, where a
  // block more may follow it.
  void MakeRoom();

  Parts& parts_;
  // One of them.
  const std::function<bool(LineNumber)>* const on_match_;
  const std::function<bool(const MatchSpan&)>* const on_span_;
  const Encoding reading_;
  Encoding encoding_;  // kAuto until settled
  bool settled_;       // the encoding settled, and the way with it
  Way way_ = Way::kAsItIs;
  LineNumber line_no_ = 1;
  bool refused_ = false;
  bool at_start_ = true;      // no byte of the file has gone to the matcher
  std::size_t gathered_ = 0;  // the file's bytes in the buffer, while not settled
  // Where the window starts in the buffer, once found: the bytes before it
  // have gone to the matcher.
  std::size_t window_at_ = 0;
  // The first byte of the file in the buffer: the window's, once it is
  // moved to make room.
  std::size_t valid_from_ = 0;
  // The trial as UTF-8: whether it is under way and whether it was made;
  // how much of the window it has fed; and the state it started from.
  bool trying_ = false;
  bool tried_ = false;
  std::size_t tried_size_ = 0;
  ScannerState state_before_trial_;
  LineNumber line_before_trial_ = 1;
  // Where the buffer's first byte is in the file, as though it held the
  // whole file: a byte at `b` in the buffer is at base_ + (b - buffer).
  std::uint64_t base_ = 0;
  std::uint64_t text_start_ = 0;  // after the byte-order mark
  // For the spans: the buffer's bytes of the file, and where the match
  // under way began (and where it had before the trial).
  const unsigned char* view_ = nullptr;
  std::size_t view_size_ = 0;
  std::uint64_t view_offset_ = 0;
  std::uint64_t begun_ = 0;
  LineNumber begun_line_ = 0;
  std::uint64_t begun_before_trial_ = 0;
  LineNumber begun_line_before_trial_ = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_FEED_TEXT_FEED_H_
