#include "text/feed/text_feed.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "text/decode/ascii_runs.h"
#include "text/decode/encoding_rule.h"
#include "text/skip/cp932_feed.h"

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
// Where the matcher is told of where matches begin: code page 932 text as
// it stands, at `offset` in the file, or decoded, each byte's character
// ending where `ends` says.
struct TextFeed::BlockSpans {
  TextFeed& feed;
  const unsigned char* text;
  std::uint64_t offset;
  const std::int32_t* ends;
  std::int64_t first_start;
  const unsigned char* byte = nullptr;  // the byte being fed

  void At(const unsigned char* p) { byte = p; }
  void Character(std::uint64_t, int) {}
  void Began(int back, LineNumber line) {
    // The unit's first byte; a lead byte may stand in the block before, in
    // text as it stands (in decoded text a character is never cut).
    const std::int64_t first = (byte - text) + 1 - back;
    const std::int64_t from = ends == nullptr ? first : first > 0 ? ends[first - 1] : first_start;
    feed.begun_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + from);
    feed.begun_line_ = line;
  }
  // Just past the character of the byte being fed.
  std::uint64_t End() const {
    const std::int64_t at = byte - text;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) +
                                      (ends == nullptr ? at + 1 : ends[at]));
  }
};

// The same for UTF-8 text, decoded a character at a time.
struct TextFeed::CharacterSpans {
  TextFeed& feed;
  std::uint64_t offset = 0;  // of the character being fed
  int size = 0;

  void At(const unsigned char*) {}
  void Character(std::uint64_t at, int bytes) {
    offset = at;
    size = bytes;
  }
  void Began(int, LineNumber line) {
    feed.begun_ = offset;
    feed.begun_line_ = line;
  }
  std::uint64_t End() const { return offset + static_cast<std::uint64_t>(size); }
};

TextFeed::TextFeed(Parts& parts, Encoding reading, const std::function<bool(LineNumber)>& on_match)
    : TextFeed(parts, reading, &on_match, nullptr) {}

TextFeed::TextFeed(Parts& parts, Encoding reading,
                   const std::function<bool(const MatchSpan&)>& on_span)
    : TextFeed(parts, reading, nullptr, &on_span) {}

TextFeed::TextFeed(Parts& parts, Encoding reading, const std::function<bool(LineNumber)>* on_match,
                   const std::function<bool(const MatchSpan&)>* on_span)
    : parts_(parts),
      on_match_(on_match),
      on_span_(on_span),
      reading_(reading),
      encoding_(reading),
      settled_(reading == Encoding::kCp932) {
  if (!parts_.buffer_) {
    parts_.buffer_ = Parts::NewReadBuffer(kBlockSize);
    parts_.buffer_size_ = kBlockSize;
  }
  parts_.matcher_.Reset();
  if (settled_) Begin(WayFor(reading));
}

TextFeed::Way TextFeed::WayFor(Encoding encoding) const {
  // A pattern that can match nothing in text of the file's encoding is fed
  // none of it.
  if (!parts_.pattern_.CanMatchIn(encoding)) return Way::kNone;
  if (encoding == Encoding::kCp932) return Way::kAsItIs;
  if (encoding == Encoding::kUtf8) return Way::kUtf8;
  return Way::kDecoded;
}

void TextFeed::Begin(Way way) {
  way_ = way;
  switch (way) {
    case Way::kNone:
    case Way::kAsItIs:
      break;
    case Way::kUtf8:
      parts_.matcher_.ReadDecodedText();
      parts_.utf8_.Start();
      break;
    case Way::kDecoded:
      parts_.matcher_.ReadDecodedText();
      if (!parts_.decoded_) {
        parts_.decoded_.reset(new unsigned char[TextDecoder::RoomFor(kBlockSize)]);
      }
      if (on_span_ != nullptr && !parts_.decoded_ends_) {
        parts_.decoded_ends_.reset(new std::int32_t[TextDecoder::RoomFor(kBlockSize)]);
      }
      parts_.decoder_.Start(encoding_);
      break;
  }
}

unsigned char* TextFeed::BlockRoom(std::size_t* size) {
  // A block at a time, while the window is gathered too.
  *size = std::min(kBlockSize, parts_.buffer_size_ - gathered_);
  return parts_.buffer_.get() + gathered_;
}

bool TextFeed::Take(std::size_t size) {
  if (settled_) {
    HoldView(0, size);
    const bool fed = FeedFile(parts_.buffer_.get(), size, base_);
    base_ += size;
    return fed;
  }
  gathered_ += size;
  return Gather(false);
}

void TextFeed::HoldView(std::size_t from, std::size_t to) {
  view_ = parts_.buffer_.get() + from;
  view_size_ = to - from;
  view_offset_ = base_ + from;
}

bool TextFeed::Hole(std::uint64_t size) {
  if (!settled_ && reading_ == Encoding::kAuto) return GatherHole(size);
  const bool fed = (settled_ || Gather(true)) && FeedHole(size);
  at_start_ = false;
  return fed;
}

void TextFeed::End() {
  if (gathered_ > 0 && !Gather(true)) return;
  EndCharacter();
}

bool TextFeed::Report(LineNumber line) {
  if (trying_) {
    if (line == 0 || parts_.held_matches_.size() == kMostHeldMatches) return false;
    parts_.held_matches_.push_back(line);
    return true;
  }
  if (!(*on_match_)(line)) {
    refused_ = true;
    return false;
  }
  return line != 0;
}

bool TextFeed::ReportSpan(LineNumber line, std::uint64_t end_offset) {
  MatchSpan span;
  span.line = line;
  span.start_line = begun_line_;
  span.offset = begun_;
  span.end_offset = end_offset;
  if (trying_) {
    if (line == 0 || parts_.held_spans_.size() == kMostHeldMatches) return false;
    parts_.held_spans_.push_back(span);
    return true;
  }
  return TellSpan(span);
}

bool TextFeed::TellSpan(MatchSpan& span) {
  span.encoding = settled_ ? encoding_ : Encoding::kAuto;
  span.text_start = text_start_;
  span.held = view_;
  span.held_size = view_size_;
  span.held_offset = view_offset_;
  if (!(*on_span_)(span)) {
    refused_ = true;
    return false;
  }
  return span.line != 0;
}

bool TextFeed::FeedText(const unsigned char* text, std::size_t size, std::uint64_t offset,
                        const std::int32_t* ends, std::int64_t first_start) {
  if (on_span_ == nullptr) {
    return FeedCp932Block(parts_.matcher_, parts_.pattern_.cp932_skipper(), text, size, line_no_,
                          [this](LineNumber line) { return Report(line); });
  }
  BlockSpans spans{*this, text, offset, ends, first_start};
  return FeedCp932Block(
      parts_.matcher_, parts_.pattern_.cp932_skipper(), text, size, line_no_,
      [this, &spans](LineNumber line) { return ReportSpan(line, spans.End()); }, spans);
}

bool TextFeed::FeedUtf8(const unsigned char* bytes, std::size_t size, std::uint64_t offset,
                        bool until_binary) {
  if (on_span_ == nullptr) {
    return parts_.utf8_.Feed(
        parts_.matcher_, bytes, size, line_no_, [this](LineNumber line) { return Report(line); },
        until_binary);
  }
  CharacterSpans spans{*this};
  return parts_.utf8_.Feed(
      parts_.matcher_, bytes, size, line_no_,
      [this, &spans](LineNumber line) { return ReportSpan(line, spans.End()); }, until_binary,
      spans, offset);
}

bool TextFeed::FinishUtf8() {
  if (on_span_ == nullptr) {
    return parts_.utf8_.Finish(parts_.matcher_, line_no_,
                               [this](LineNumber line) { return Report(line); });
  }
  return parts_.utf8_.Finish(parts_.matcher_, line_no_,
                             [this](LineNumber line) { return ReportSpan(line, base_); });
}

bool TextFeed::EndCharacter() {
  switch (way_) {
    case Way::kNone:
    case Way::kAsItIs:
      return true;
    case Way::kUtf8:
      return FinishUtf8();
    case Way::kDecoded: {
      std::size_t n = parts_.decoder_.Finish(parts_.decoded_.get());
      return FeedText(parts_.decoded_.get(), n, base_);
    }
  }
  return true;
}

bool TextFeed::FeedFile(const unsigned char* bytes, std::size_t size, std::uint64_t offset) {
  switch (way_) {
    case Way::kNone:
      return true;
    case Way::kAsItIs:
      return FeedText(bytes, size, offset);
    case Way::kUtf8:
      return FeedUtf8(bytes, size, offset, false);
    case Way::kDecoded:
      for (std::size_t done = 0; done < size;) {
        std::size_t piece = std::min(size - done, kBlockSize);
        unsigned char* const decoded = parts_.decoded_.get();
        if (on_span_ == nullptr) {
          std::size_t n = parts_.decoder_.Decode(bytes + done, piece, decoded);
          if (!FeedText(decoded, n, offset + done)) return false;
        } else {
          // The first character written may have begun in the block before.
          const std::int64_t first_start = -parts_.decoder_.held_size();
          std::int32_t* const ends = parts_.decoded_ends_.get();
          std::size_t n = parts_.decoder_.Decode(bytes + done, piece, decoded, ends);
          if (!FeedText(decoded, n, offset + done, ends, first_start)) return false;
        }
        done += piece;
      }
      return true;
  }
  return true;
}

bool TextFeed::FeedHole(std::uint64_t hole) {
  // Nothing is gathered: the hole starts at base_.
  const std::uint64_t at = base_;
  if (way_ == Way::kNone) {
    base_ += hole;
    return true;
  }
  // A character the hole cuts is cut; the text after it is read afresh.
  if (!EndCharacter()) return false;
  base_ = at + hole;
  // A hole reads as zeros. The first may be the second byte of a waiting
  // lead byte, the next judges the text binary, and the rest change
  // nothing, so two stand for all of them.
  static const unsigned char kZeros[2] = {0, 0};
  return FeedText(kZeros, hole < 2 ? 1 : 2, at);
}

bool TextFeed::GatherHole(std::uint64_t hole) {
  // Zeros are gathered while a window is, or the bytes that may be a mark
  // at the file's start; where neither is, they are ASCII before any
  // window, fed as any hole.
  while (hole > 0 && encoding_ == Encoding::kAuto && (tried_ || gathered_ > 0)) {
    // What is unsettled has room after it (MakeRoom), and the window is
    // more than full after a block or two.
    const std::size_t room = std::min(kBlockSize, parts_.buffer_size_ - gathered_);
    const auto zeros = static_cast<std::size_t>(std::min<std::uint64_t>(hole, room));
    std::memset(parts_.buffer_.get() + gathered_, 0, zeros);
    gathered_ += zeros;
    hole -= zeros;
    if (!Gather(false)) return false;
  }
  if (hole == 0) return true;
  at_start_ = false;
  return FeedHole(hole);
}

bool TextFeed::Settle(Encoding encoding, std::size_t mark) {
  encoding_ = encoding;
  settled_ = true;
  Begin(WayFor(encoding));
  const std::size_t from = window_at_ + mark;
  const std::size_t size = gathered_;
  const std::uint64_t offset = base_ + from;
  if (mark > 0) text_start_ = offset;
  base_ += size;
  gathered_ = 0;
  window_at_ = 0;
  valid_from_ = 0;
  at_start_ = false;
  return FeedFile(parts_.buffer_.get() + from, size - from, offset);
}

bool TextFeed::Gather(bool ended) {
  unsigned char* const buffer = parts_.buffer_.get();
  HoldView(valid_from_, gathered_);
  if (reading_ != Encoding::kAuto) {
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
    const std::uint64_t offset = base_;
    const std::size_t size = gathered_;
    base_ += size;
    gathered_ = 0;
    return FeedText(buffer, size, offset);
  }
  if (at == 0 && at_start_) {
    if (gathered_ < 3 && !ended) return true;
    std::size_t mark = 0;
    Encoding marked = MarkedEncoding(buffer, gathered_, &mark);
    if (marked != Encoding::kAuto) return Settle(marked, mark);
  }
  return StartTrial(at, ended);
}

bool TextFeed::StartTrial(std::size_t at, bool ended) {
  tried_ = true;
  at_start_ = false;
  window_at_ = at;
  if (at > 0 && !FeedText(parts_.buffer_.get(), at, base_)) return false;
  // Judged binary already, or a pattern that can match nothing in UTF-8
  // text: nothing is held, the window is judged first.
  if (line_no_ == 0 || !parts_.pattern_.CanMatchIn(Encoding::kUtf8)) return Judge(ended);
  trying_ = true;
  tried_size_ = 0;
  state_before_trial_ = parts_.matcher_.state();
  line_before_trial_ = line_no_;
  begun_before_trial_ = begun_;
  begun_line_before_trial_ = begun_line_;
  Begin(Way::kUtf8);
  parts_.held_matches_.clear();
  parts_.held_spans_.clear();
  return GoOnTrial(ended);
}

bool TextFeed::GoOnTrial(bool ended) {
  const std::size_t size = gathered_ - window_at_;
  const std::size_t window = std::min(size, kJudgedWindow);
  // Each false where the trial is given up: a binary judgement, or a
  // match more than it holds.
  bool going = true;
  if (tried_size_ < window) {
    const std::size_t at = window_at_ + tried_size_;
    going = FeedUtf8(parts_.buffer_.get() + at, window - tried_size_, base_ + at, true);
    tried_size_ = window;
  }
  // The file ends at the window's end or before it: a character held is cut.
  const bool ends_in_window = ended && size == window;
  if (going && ends_in_window) going = FinishUtf8();
  if (!going || line_no_ == 0) {
    trying_ = false;
    way_ = Way::kAsItIs;
    parts_.matcher_.Restore(state_before_trial_);
    line_no_ = line_before_trial_;
    begun_ = begun_before_trial_;
    begun_line_ = begun_line_before_trial_;
    parts_.held_matches_.clear();
    parts_.held_spans_.clear();
    return Judge(ended);
  }
  const bool through = ends_in_window || size > kJudgedWindow ||
                       (size == kJudgedWindow && !parts_.utf8_.holds_character());
  if (!through) {
    MakeRoom();
    return true;
  }
  // Settled as UTF-8, on the way the trial began.
  trying_ = false;
  encoding_ = Encoding::kUtf8;
  settled_ = true;
  const unsigned char* const after = parts_.buffer_.get() + window_at_ + window;
  const std::uint64_t after_offset = base_ + window_at_ + window;
  base_ += gathered_;
  gathered_ = 0;
  window_at_ = 0;
  valid_from_ = 0;
  if (on_span_ == nullptr) {
    for (LineNumber line : parts_.held_matches_) {
      if (!Report(line)) return false;
    }
  } else {
    for (MatchSpan& span : parts_.held_spans_) {
      if (!TellSpan(span)) return false;
    }
  }
  return size == window || FeedFile(after, size - window, after_offset);
}

bool TextFeed::Judge(bool ended) {
  const unsigned char* const high = parts_.buffer_.get() + window_at_;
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

void TextFeed::MakeRoom() {
  if (gathered_ < parts_.buffer_size_) return;
  const std::size_t window = gathered_ - window_at_;
  const std::size_t to = parts_.KeepRoomForWindow(window_at_, window);
  base_ += window_at_ - to;
  window_at_ = to;
  valid_from_ = to;
  gathered_ = window_at_ + window;
}

TextFeed::Parts::Parts(const CompiledPattern& pattern)
    : pattern_(pattern), matcher_(pattern.bytes()), utf8_(pattern.utf8_skipper()) {}

void TextFeed::Parts::PageAlignedDelete::operator()(unsigned char* bytes) const {
  ::operator delete[](bytes, kPage);
}

TextFeed::Parts::ReadBuffer TextFeed::Parts::NewReadBuffer(std::size_t size) {
  return ReadBuffer(static_cast<unsigned char*>(::operator new[](size, kPage)));
}

std::size_t TextFeed::Parts::KeepRoomForWindow(std::size_t at, std::size_t window) {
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

}  // namespace kotosagu
