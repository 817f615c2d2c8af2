#include "search/file_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "text/ascii_runs.h"
#include "text/cp932_feed.h"
#include "text/encoding_rule.h"

namespace kotosagu {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
// The most matches a trial holds (8 bytes each); a window with more is
// judged first and scanned after.
constexpr std::size_t kMostHeldMatches = 4096;
constexpr std::align_val_t kPage{4096};

}  // namespace

// A file read in code page 932 goes to the matcher as it stands. One read
// in another encoding first has its byte-order mark passed over and is
// decoded block by block. One whose encoding its bytes show keeps them
// from its first byte of 0x80 or more until the judged window after it is
// there; what comes before is ASCII, and goes to the matcher as it comes.
// The window is read as UTF-8 on trial while it comes, the matches held,
// and where it is not UTF-8 after all (or judges the text binary, or holds
// too many matches) it is judged and fed again from where it started. A
// hole while the window comes is gathered as the zeros it holds, as much
// of it as the window takes.
class FileScanner::Run {
 public:
  Run(FileScanner& scanner, const std::function<bool(LineNumber)>& on_match)
      : scanner_(scanner), on_match_(on_match), encoding_(scanner.reading_) {}

  // Scans `file` as FileScanner::Scan does.
  bool Go(HostFile& file, const std::function<bool()>& after_block);

 private:
  // Hands a match on `line` to the caller; false where the scan ends.
  bool Report(LineNumber line);
  // Each false where the scan ends.
  bool FeedText(const unsigned char* text, std::size_t size);
  bool FeedFile(const unsigned char* bytes, std::size_t size);
  bool FeedHole(std::uint64_t hole);
  // A `hole` while the encoding is judged: its zeros are gathered as read
  // bytes until the encoding is settled, and the rest of it fed as a hole.
  bool GatherHole(std::uint64_t hole);
  // Whether the file's encoding is settled and is one that is decoded.
  bool Decoding() const { return encoding_ != Encoding::kCp932 && encoding_ != Encoding::kAuto; }
  // The end of a file's decoded text, or a hole in it: a character still
  // held is cut.
  bool EndCharacter();
  // Starts the decoding of a file's text in `encoding_`.
  void StartDecoding();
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

  FileScanner& scanner_;
  const std::function<bool(LineNumber)>& on_match_;
  Encoding encoding_;  // kAuto until settled
  LineNumber line_no_ = 1;
  bool refused_ = false;
  bool at_start_ = true;      // no byte of the file has gone to the matcher
  std::size_t gathered_ = 0;  // the file's bytes in the buffer, while not settled
  // Where the window starts in the buffer, once found: the bytes before it
  // have gone to the matcher.
  std::size_t window_at_ = 0;
  // The trial as UTF-8: whether it is under way and whether it was made;
  // how much of the window it has fed; and the state it started from.
  bool trying_ = false;
  bool tried_ = false;
  std::size_t tried_size_ = 0;
  ScannerState state_before_trial_;
  LineNumber line_before_trial_ = 1;
};

bool FileScanner::Run::Report(LineNumber line) {
  if (trying_) {
    if (line == 0 || scanner_.held_matches_.size() == kMostHeldMatches) return false;
    scanner_.held_matches_.push_back(line);
    return true;
  }
  if (!on_match_(line)) {
    refused_ = true;
    return false;
  }
  return line != 0;
}

bool FileScanner::Run::FeedText(const unsigned char* text, std::size_t size) {
  return FeedCp932Block(scanner_.matcher_, scanner_.pattern_.cp932_skipper(), text, size, line_no_,
                        [this](LineNumber line) { return Report(line); });
}

bool FileScanner::Run::EndCharacter() {
  if (encoding_ == Encoding::kUtf8) {
    return scanner_.utf8_.Finish(scanner_.matcher_, line_no_,
                                 [this](LineNumber line) { return Report(line); });
  }
  std::size_t n = scanner_.decoder_.Finish(scanner_.decoded_.get());
  return FeedText(scanner_.decoded_.get(), n);
}

void FileScanner::Run::StartDecoding() {
  scanner_.matcher_.ReadDecodedText();
  if (encoding_ == Encoding::kUtf8) {
    scanner_.utf8_.Start();
    return;
  }
  if (!scanner_.decoded_) {
    scanner_.decoded_.reset(new unsigned char[TextDecoder::RoomFor(kBlockSize)]);
  }
  scanner_.decoder_.Start(encoding_);
}

bool FileScanner::Run::FeedFile(const unsigned char* bytes, std::size_t size) {
  // A pattern that can match nothing in text of the file's encoding is fed
  // none of it.
  if (!scanner_.pattern_.CanMatchIn(encoding_)) return true;
  if (encoding_ == Encoding::kCp932) return FeedText(bytes, size);
  if (encoding_ == Encoding::kUtf8) {
    return scanner_.utf8_.Feed(scanner_.matcher_, bytes, size, line_no_,
                               [this](LineNumber line) { return Report(line); });
  }
  for (std::size_t done = 0; done < size;) {
    std::size_t piece = std::min(size - done, kBlockSize);
    std::size_t n = scanner_.decoder_.Decode(bytes + done, piece, scanner_.decoded_.get());
    if (!FeedText(scanner_.decoded_.get(), n)) return false;
    done += piece;
  }
  return true;
}

bool FileScanner::Run::FeedHole(std::uint64_t hole) {
  if (!scanner_.pattern_.CanMatchIn(encoding_)) return true;
  if (Decoding()) {
    // A character the hole cuts is cut; the text after it starts afresh.
    if (!EndCharacter()) return false;
    StartDecoding();
  }
  // A hole reads as zeros. The first may be the second byte of a waiting
  // lead byte, the next judges the text binary, and the rest change
  // nothing, so two stand for all of them.
  static const unsigned char kZeros[2] = {0, 0};
  return FeedText(kZeros, hole < 2 ? 1 : 2);
}

bool FileScanner::Run::GatherHole(std::uint64_t hole) {
  // Zeros are gathered while a window is, or the bytes that may be a mark
  // at the file's start; where neither is, they are ASCII before any
  // window, fed as any hole.
  while (hole > 0 && encoding_ == Encoding::kAuto && (tried_ || gathered_ > 0)) {
    // What is unsettled has room after it (MakeRoom), and the window is
    // more than full after a block or two.
    const std::size_t room = std::min(kBlockSize, scanner_.buffer_size_ - gathered_);
    const auto zeros = static_cast<std::size_t>(std::min<std::uint64_t>(hole, room));
    std::memset(scanner_.buffer_.get() + gathered_, 0, zeros);
    gathered_ += zeros;
    hole -= zeros;
    if (!Gather(false)) return false;
  }
  if (hole == 0) return true;
  at_start_ = false;
  return FeedHole(hole);
}

bool FileScanner::Run::Settle(Encoding encoding, std::size_t mark) {
  encoding_ = encoding;
  if (encoding != Encoding::kCp932) StartDecoding();
  const std::size_t from = window_at_ + mark;
  const std::size_t size = gathered_;
  gathered_ = 0;
  window_at_ = 0;
  at_start_ = false;
  return FeedFile(scanner_.buffer_.get() + from, size - from);
}

bool FileScanner::Run::Gather(bool ended) {
  unsigned char* const buffer = scanner_.buffer_.get();
  if (scanner_.reading_ != Encoding::kAuto) {
    // Enough for the longest mark, or all there is.
    if (gathered_ < 3 && !ended) return true;
    return Settle(encoding_, MarkSize(encoding_, buffer, gathered_));
  }
  if (trying_) return GoOnTrial(ended);
  if (tried_) return Judge(ended);
  const unsigned char* high = FirstHighByte(buffer, buffer + gathered_);
  auto at = static_cast<std::size_t>(high - buffer);
  if (at == gathered_) {
    // ASCII so far, which any of the encodings reads so.
    at_start_ = at_start_ && gathered_ == 0;
    bool fed = FeedText(buffer, gathered_);
    gathered_ = 0;
    return fed;
  }
  if (at == 0 && at_start_) {
    if (gathered_ < 3 && !ended) return true;
    std::size_t mark = 0;
    Encoding marked = MarkedEncoding(buffer, gathered_, &mark);
    if (marked != Encoding::kAuto) return Settle(marked, mark);
  }
  return StartTrial(at, ended);
}

bool FileScanner::Run::StartTrial(std::size_t at, bool ended) {
  tried_ = true;
  at_start_ = false;
  window_at_ = at;
  if (at > 0 && !FeedText(scanner_.buffer_.get(), at)) return false;
  // Judged binary already, or a pattern that can match nothing in UTF-8
  // text: nothing is held, the window is judged first.
  if (line_no_ == 0 || !scanner_.pattern_.CanMatchIn(Encoding::kUtf8)) return Judge(ended);
  trying_ = true;
  tried_size_ = 0;
  state_before_trial_ = scanner_.matcher_.state();
  line_before_trial_ = line_no_;
  scanner_.matcher_.ReadDecodedText();
  scanner_.utf8_.Start();
  scanner_.held_matches_.clear();
  return GoOnTrial(ended);
}

bool FileScanner::Run::GoOnTrial(bool ended) {
  const std::size_t size = gathered_ - window_at_;
  const std::size_t window = std::min(size, kJudgedWindow);
  const auto report = [this](LineNumber line) { return Report(line); };
  // Each false where the trial is given up: a binary judgement, or a
  // match more than it holds.
  bool going = true;
  if (tried_size_ < window) {
    going =
        scanner_.utf8_.Feed(scanner_.matcher_, scanner_.buffer_.get() + window_at_ + tried_size_,
                            window - tried_size_, line_no_, report, true);
    tried_size_ = window;
  }
  // The file ends at the window's end or before it: a character held is cut.
  const bool ends_in_window = ended && size == window;
  if (going && ends_in_window) going = scanner_.utf8_.Finish(scanner_.matcher_, line_no_, report);
  if (!going || line_no_ == 0) {
    trying_ = false;
    scanner_.matcher_.Restore(state_before_trial_);
    line_no_ = line_before_trial_;
    scanner_.held_matches_.clear();
    return Judge(ended);
  }
  const bool through = ends_in_window || size > kJudgedWindow ||
                       (size == kJudgedWindow && !scanner_.utf8_.holds_character());
  if (!through) {
    MakeRoom();
    return true;
  }
  trying_ = false;
  encoding_ = Encoding::kUtf8;
  const unsigned char* const after = scanner_.buffer_.get() + window_at_ + window;
  gathered_ = 0;
  window_at_ = 0;
  for (LineNumber line : scanner_.held_matches_) {
    if (!Report(line)) return false;
  }
  return size == window || FeedFile(after, size - window);
}

bool FileScanner::Run::Judge(bool ended) {
  const unsigned char* const high = scanner_.buffer_.get() + window_at_;
  const std::size_t window = gathered_ - window_at_;
  // A window just full waits for a byte after it, or the file's end: a
  // character its end cuts is valid only where the file goes on.
  if (window > kJudgedWindow || ended) {
    const std::size_t judged = std::min(window, kJudgedWindow);
    return Settle(JudgeEncoding(high, judged, window > judged), 0);
  }
  // Where what is there is valid neither as UTF-8 nor as EUC-JP, as most
  // of a code page 932 file soon is, no more of the window can change that.
  if (std::optional<Encoding> settled = JudgeEncodingSoFar(high, window)) {
    return Settle(*settled, 0);
  }
  MakeRoom();
  return true;
}

void FileScanner::Run::MakeRoom() {
  if (gathered_ < scanner_.buffer_size_) return;
  const std::size_t window = gathered_ - window_at_;
  window_at_ = scanner_.KeepRoomForWindow(window_at_, window);
  gathered_ = window_at_ + window;
}

bool FileScanner::Run::Go(HostFile& file, const std::function<bool()>& after_block) {
  const Encoding reading = scanner_.reading_;
  bool going = true;
  while (going) {
    bool settled = encoding_ != Encoding::kAuto && !(reading != Encoding::kCp932 && at_start_);
    if (std::uint64_t hole = file.SkipHole()) {
      if (!settled && reading == Encoding::kAuto) {
        going = GatherHole(hole);
      } else {
        going = (settled || Gather(true)) && FeedHole(hole);
        at_start_ = false;
      }
      continue;
    }
    unsigned char* const buffer = scanner_.buffer_.get();
    // A block at a time, while the window is gathered too.
    std::size_t size =
        file.Read(buffer + gathered_, std::min(kBlockSize, scanner_.buffer_size_ - gathered_));
    if (size == 0) break;
    if (settled) {
      going = FeedFile(buffer, size);
    } else {
      gathered_ += size;
      going = Gather(false);
    }
    if (going && after_block && !after_block()) return false;
  }
  if (going && gathered_ > 0) going = Gather(true);
  if (going && Decoding()) EndCharacter();
  return !refused_;
}

void FileScanner::PageAlignedDelete::operator()(unsigned char* bytes) const {
  ::operator delete[](bytes, kPage);
}

FileScanner::ReadBuffer FileScanner::NewReadBuffer(std::size_t size) {
  return ReadBuffer(static_cast<unsigned char*>(::operator new[](size, kPage)));
}

FileScanner::FileScanner(const CompiledPattern& pattern, Encoding reading)
    : pattern_(pattern),
      reading_(reading),
      matcher_(pattern.bytes()),
      utf8_(pattern.utf8_skipper()) {}

std::size_t FileScanner::KeepRoomForWindow(std::size_t at, std::size_t window) {
  // Where it stood within its page, so that the next block is read to the
  // start of one as well.
  const std::size_t to = at % static_cast<std::size_t>(kPage);
  if (buffer_size_ < kBlockSize + kJudgedWindow) {
    ReadBuffer larger = NewReadBuffer(kBlockSize + kJudgedWindow);
    std::memcpy(larger.get() + to, buffer_.get() + at, window);
    buffer_ = std::move(larger);
    buffer_size_ = kBlockSize + kJudgedWindow;
  } else {
    std::memmove(buffer_.get() + to, buffer_.get() + at, window);
  }
  return to;
}

bool FileScanner::Scan(HostFile& file, const std::function<bool(LineNumber)>& on_match,
                       const std::function<bool()>& after_block) {
  if (!buffer_) {
    buffer_ = NewReadBuffer(kBlockSize);
    buffer_size_ = kBlockSize;
  }
  matcher_.Reset();
  Run run(*this, on_match);
  return run.Go(file, after_block);
}

}  // namespace kotosagu
