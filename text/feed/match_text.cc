#include "text/feed/match_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/decode/code_points.h"
#include "text/decode/decode_steps.h"
#include "text/decode/encoding_rule.h"

namespace kotosagu {
namespace {

// The bytes read at an offset at a time.
constexpr std::size_t kPiece = 4096;

bool IsUtf16(Encoding encoding) {
  return encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be;
}

// The last kAround characters pushed, oldest first.
class Ring {
 public:
  void Clear() { count_ = next_ = 0; }
  void Push(char32_t c) {
    slots_[next_] = c;
    next_ = (next_ + 1) % kAround;
    if (count_ < kAround) ++count_;
  }
  char32_t& Last() { return slots_[(next_ + kAround - 1) % kAround]; }
  std::size_t size() const { return count_; }
  void AppendTo(std::string* out) const {
    for (std::size_t i = 0; i < count_; ++i) {
      AppendUtf8(slots_[(next_ + kAround - count_ + i) % kAround], out);
    }
  }

 private:
  char32_t slots_[kAround];
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

void AppendAll(const std::vector<char32_t>& characters, std::size_t count, std::string* out) {
  for (std::size_t i = 0; i < count; ++i) AppendUtf8(characters[i], out);
}

const char kCut[] = "\xE2\x80\xA6";  // …

// The characters of a match: all of them while there are no more than
// kLongLine, else the first and the last kAround.
class MatchCharacters {
 public:
  explicit MatchCharacters(std::vector<char32_t>* head) : head_(*head) { head_.clear(); }
  void Push(char32_t c) {
    ++count_;
    if (count_ <= kLongLine) {
      head_.push_back(c);
      return;
    }
    if (count_ == kLongLine + 1) {
      for (std::size_t i = kLongLine - kAround; i < kLongLine; ++i) tail_.Push(head_[i]);
      head_.resize(kAround);
    }
    tail_.Push(c);
  }
  // A line feed, which takes the place of a carriage return just before it.
  void PushLineFeed() {
    char32_t* last = count_ == 0 ? nullptr : count_ <= kLongLine ? &head_.back() : &tail_.Last();
    if (last != nullptr && *last == '\r') {
      *last = '\n';
    } else {
      Push('\n');
    }
  }
  void AppendTo(std::string* out) const {
    AppendAll(head_, head_.size(), out);
    if (count_ <= kLongLine) return;
    *out += kCut;
    tail_.AppendTo(out);
  }

 private:
  std::vector<char32_t>& head_;
  Ring tail_;
  std::uint64_t count_ = 0;
};

}  // namespace

struct MatchTextReader::Line {
  LineNumber number = -1;  // none yet in this file
  std::uint64_t start = 0;
  std::uint64_t at = 0;
  std::uint64_t utf8 = 0;   // the UTF-8 bytes of its characters before `at`
  std::uint64_t chars = 0;  // and how many they are
  // Those characters while they are no more than kLongLine, and the last
  // kAround of them.
  std::vector<char32_t> prefix;
  Ring last;
  // What a match's characters take, reused from match to match.
  std::vector<char32_t> matched;
  std::vector<char32_t> after;

  void Begin(std::uint64_t offset) {
    start = at = offset;
    utf8 = chars = 0;
    prefix.clear();
    last.Clear();
  }
  // The character `c` of `size` bytes at `at`; a line feed starts the next line.
  void Step(char32_t c, int size) {
    if (c == '\n') {
      Begin(at + static_cast<std::uint64_t>(size));
      ++number;
      return;
    }
    utf8 += static_cast<std::uint64_t>(Utf8Size(c));
    ++chars;
    if (chars <= kLongLine) {
      prefix.push_back(c);
    } else if (chars == kLongLine + 1) {
      prefix.clear();
    }
    last.Push(c);
    at += static_cast<std::uint64_t>(size);
  }
};

MatchTextReader::MatchTextReader() : line_(new Line), piece_(new unsigned char[kPiece]) {}

MatchTextReader::~MatchTextReader() = default;

void MatchTextReader::Start(const ReadAt& read_at) {
  read_at_ = &read_at;
  judged_ = Encoding::kAuto;
  line_->number = -1;
  piece_size_ = 0;
}

const unsigned char* MatchTextReader::Bytes(std::uint64_t offset, std::size_t* available) {
  const std::size_t enough = kLongestCharacter;
  const MatchSpan& span = *span_;
  if (span.held != nullptr && offset >= span.held_offset &&
      offset - span.held_offset + enough <= span.held_size) {
    *available = span.held_size - static_cast<std::size_t>(offset - span.held_offset);
    return span.held + (offset - span.held_offset);
  }
  const std::uint64_t piece_end = piece_offset_ + piece_size_;
  if (offset < piece_offset_ || offset >= piece_end ||
      (piece_end - offset < enough && piece_size_ == kPiece)) {
    piece_offset_ = offset;
    piece_size_ = (*read_at_)(offset, piece_.get(), kPiece);
    if (piece_size_ == 0) return nullptr;
  }
  *available = static_cast<std::size_t>(piece_offset_ + piece_size_ - offset);
  return piece_.get() + (offset - piece_offset_);
}

std::uint64_t MatchTextReader::LineStart(std::uint64_t offset, std::uint64_t floor) {
  const MatchSpan& span = *span_;
  const bool utf16 = IsUtf16(encoding_);
  const bool big_endian = encoding_ == Encoding::kUtf16Be;
  std::uint64_t pos = offset;
  while (pos > floor) {
    // The bytes from `low` to `pos`, held or read; in UTF-16 whole units.
    std::uint64_t low;
    const unsigned char* bytes;
    const std::uint64_t held_end = span.held_offset + span.held_size;
    if (span.held != nullptr && span.held_offset < pos && pos <= held_end) {
      low = std::max(span.held_offset, floor);
      if (utf16 && (pos - low) % 2 != 0) ++low;
      bytes = span.held + (low - span.held_offset);
    } else {
      low = pos - std::min<std::uint64_t>(pos - floor, kPiece);
      piece_offset_ = low;
      piece_size_ = (*read_at_)(low, piece_.get(), static_cast<std::size_t>(pos - low));
      if (piece_size_ < pos - low) return floor;  // the file is shorter than it was
      bytes = piece_.get();
    }
    const auto size = static_cast<std::size_t>(pos - low);
    if (!utf16) {
      for (std::size_t i = size; i > 0; --i) {
        if (bytes[i - 1] == '\n') return low + i;
      }
    } else {
      for (std::size_t i = size; i >= 2; i -= 2) {
        const unsigned char a = bytes[i - 2], b = bytes[i - 1];
        if (big_endian ? a == 0 && b == '\n' : a == '\n' && b == 0) return low + i;
      }
    }
    if (low == pos) break;
    pos = low;
  }
  return floor;
}

int MatchTextReader::CharacterAt(std::uint64_t offset, char32_t* code_point) {
  std::size_t available = 0;
  const unsigned char* p = Bytes(offset, &available);
  if (p == nullptr) return 0;
  if (encoding_ == Encoding::kAuto) {
    if (*p < 0x80) {
      *code_point = *p;
      return 1;
    }
    // The first byte of 0x80 or more in the file: everything before it has
    // been ASCII. The window from it is judged as the feed judges it.
    std::vector<unsigned char> window(kJudgedWindow + 1);
    const std::size_t size = (*read_at_)(offset, window.data(), window.size());
    judged_ = encoding_ =
        JudgeEncoding(window.data(), std::min(size, kJudgedWindow), size > kJudgedWindow);
    p = Bytes(offset, &available);
    if (p == nullptr) return 0;
  }
  const int taken = ReadCodePoint(encoding_, p, p + available, code_point);
  if (taken > 0) return taken;
  // Cut by the end of the file.
  *code_point = kReplacement;
  return static_cast<int>(available);
}

void MatchTextReader::Read(const MatchSpan& span, MatchText* text) {
  *text = MatchText();
  text->line = span.line;
  if (span.line == 0) return;
  span_ = &span;
  encoding_ = span.encoding == Encoding::kAuto ? judged_ : span.encoding;
  text->start_line = span.start_line;
  text->offset = span.offset;
  text->end_offset = span.end_offset;
  Line& line = *line_;
  char32_t c;
  // Where its first line starts: where the last match's line went on to,
  // where this one is on it too, else after the last line feed before it,
  // which stands after the last match (the line numbers say so).
  if (line.number != span.start_line || line.at > span.offset) {
    std::uint64_t floor = span.text_start;
    if (line.number >= 0 && line.number < span.start_line) floor = std::max(floor, line.at);
    line.Begin(LineStart(span.offset, floor));
    line.number = span.start_line;
  }
  while (line.at < span.offset) {
    const int size = CharacterAt(line.at, &c);
    if (size == 0) break;
    line.Step(c, size);
  }
  text->column = 1 + line.utf8;
  const std::uint64_t chars_before = line.chars;
  std::string before;
  if (chars_before <= kLongLine) AppendAll(line.prefix, line.prefix.size(), &before);
  const Ring near = line.last;

  // The match, through its line breaks.
  MatchCharacters matched(&line.matched);
  std::uint64_t first_line_chars = 0;  // those of its first line, where it goes on to another
  bool broken = false;
  for (std::uint64_t at = span.offset; at < span.end_offset;) {
    const int size = CharacterAt(at, &c);
    if (size == 0) break;
    if (c == '\n') {
      if (!broken) first_line_chars = line.chars;
      broken = true;
      matched.PushLineFeed();
    } else {
      matched.Push(c);
    }
    line.at = at;
    line.Step(c, size);
    at += static_cast<std::uint64_t>(size);
  }
  line.number = span.line;

  // The rest of its last line, as far as a row shows it.
  std::vector<char32_t>& after = line.after;
  after.clear();
  bool cut_end = false;
  for (std::uint64_t at = line.at;;) {
    const int size = CharacterAt(at, &c);
    if (size == 0 || c == '\n') break;
    if (c == '\r') {
      char32_t next;
      const int next_size = CharacterAt(at + static_cast<std::uint64_t>(size), &next);
      if (next_size > 0 && next == '\n') break;
    }
    if (after.size() >= kAround && line.chars + after.size() > kLongLine) {
      cut_end = true;
      break;
    }
    after.push_back(c);
    at += static_cast<std::uint64_t>(size);
  }
  const bool long_last = cut_end || line.chars + after.size() > kLongLine;
  if (long_last && after.size() > kAround) {
    after.resize(kAround);
    cut_end = true;
  }
  const bool long_first = broken ? first_line_chars > kLongLine : long_last;

  std::string& lines = text->lines;
  if (long_first) {
    if (chars_before > kAround) lines += kCut;
    near.AppendTo(&lines);
  } else {
    lines += before;
  }
  text->match_begin = lines.size();
  matched.AppendTo(&lines);
  text->match_end = lines.size();
  AppendAll(after, after.size(), &lines);
  if (cut_end) lines += kCut;
}

}  // namespace kotosagu
