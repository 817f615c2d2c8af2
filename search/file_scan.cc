#include "search/file_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "text/ascii_runs.h"
#include "text/encoding_rule.h"

namespace kotosagu {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

// A file read in code page 932 goes to the matcher as it stands. One read
// in another encoding first has its byte-order mark passed over and is
// decoded block by block. One whose encoding its bytes show gathers them
// until its first byte of 0x80 or more, and the judged window after it, is
// there; what comes before is ASCII, and goes to the matcher as it is
// gathered.
class FileScanner::Run {
 public:
  Run(FileScanner& scanner, const std::function<bool(LineNumber)>& on_match)
      : scanner_(scanner), on_match_(on_match), encoding_(scanner.pattern_.reading()) {}

  // Scans `file` as FileScanner::Scan does.
  bool Go(HostFile& file, const std::function<bool()>& after_block);

 private:
  // Hands a match on `line` to the caller; false where the scan ends.
  bool Report(LineNumber line);
  // Each false where the scan ends.
  bool FeedText(const unsigned char* text, std::size_t size);
  bool FeedFile(const unsigned char* bytes, std::size_t size);
  bool FeedHole(std::uint64_t hole);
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

  FileScanner& scanner_;
  const std::function<bool(LineNumber)>& on_match_;
  Encoding encoding_;  // kAuto until settled
  LineNumber line_no_ = 1;
  bool refused_ = false;
  bool at_start_ = true;      // no byte of the file has gone to the matcher
  std::size_t gathered_ = 0;  // the file's bytes in the buffer, while not settled
};

bool FileScanner::Run::Report(LineNumber line) {
  if (!on_match_(line)) {
    refused_ = true;
    return false;
  }
  return line != 0;
}

bool FileScanner::Run::FeedText(const unsigned char* text, std::size_t size) {
  return scanner_.matcher_.FeedBlock(text, size, line_no_,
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
  // A character that code page 932 cannot write is found only in Unicode
  // files.
  if (scanner_.pattern_.holds_own_character() && !ReadsUnicode(encoding_)) return true;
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
  if (scanner_.pattern_.holds_own_character() && !ReadsUnicode(encoding_)) return true;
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

bool FileScanner::Run::Settle(Encoding encoding, std::size_t mark) {
  encoding_ = encoding;
  if (encoding != Encoding::kCp932) StartDecoding();
  std::size_t size = gathered_;
  gathered_ = 0;
  at_start_ = false;
  return FeedFile(scanner_.buffer_.get() + mark, size - mark);
}

bool FileScanner::Run::Gather(bool ended) {
  unsigned char* const buffer = scanner_.buffer_.get();
  if (scanner_.pattern_.reading() != Encoding::kAuto) {
    // Enough for the longest mark, or all there is.
    if (gathered_ < 3 && !ended) return true;
    return Settle(encoding_, MarkSize(encoding_, buffer, gathered_));
  }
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
  std::size_t window = gathered_ - at;
  if (window >= kJudgedWindow || ended) {
    window = std::min(window, kJudgedWindow);
    bool goes_on = !ended || gathered_ - at > window;
    return Settle(JudgeEncoding(high, window, goes_on), 0);
  }
  // Where what is there is valid neither as UTF-8 nor as EUC-JP, as most
  // of a code page 932 file soon is, no more of the window can change that.
  if (std::optional<Encoding> settled = JudgeEncodingSoFar(high, window))
    return Settle(*settled, 0);
  // The window is still to come: the ASCII before it goes now, and the
  // buffer makes room for it.
  if (at > 0) {
    at_start_ = false;
    if (!FeedText(buffer, at)) return false;
  }
  scanner_.KeepRoomForWindow(at, window);
  gathered_ = window;
  return true;
}

bool FileScanner::Run::Go(HostFile& file, const std::function<bool()>& after_block) {
  const Encoding reading = scanner_.pattern_.reading();
  bool going = true;
  while (going) {
    bool settled = encoding_ != Encoding::kAuto && !(reading != Encoding::kCp932 && at_start_);
    if (std::uint64_t hole = file.SkipHole()) {
      going = (settled || Gather(true)) && FeedHole(hole);
      at_start_ = false;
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

FileScanner::FileScanner(const CompiledPattern& pattern)
    : pattern_(pattern), matcher_(pattern), utf8_(pattern.utf8_skipper()) {}

void FileScanner::KeepRoomForWindow(std::size_t at, std::size_t window) {
  if (buffer_size_ < kBlockSize + kJudgedWindow) {
    std::unique_ptr<unsigned char[]> larger(new unsigned char[kBlockSize + kJudgedWindow]);
    std::memcpy(larger.get(), buffer_.get() + at, window);
    buffer_ = std::move(larger);
    buffer_size_ = kBlockSize + kJudgedWindow;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + at, window);
  }
}

bool FileScanner::Scan(HostFile& file, const std::function<bool(LineNumber)>& on_match,
                       const std::function<bool()>& after_block) {
  if (!buffer_) {
    buffer_.reset(new unsigned char[kBlockSize]);
    buffer_size_ = kBlockSize;
  }
  matcher_.Reset();
  Run run(*this, on_match);
  return run.Go(file, after_block);
}

}  // namespace kotosagu
