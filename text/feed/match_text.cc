#include "text/feed/match_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/decode/code_points.h"
#include "text/decode/code_tables.h"
#include "text/decode/decode_steps.h"
#include "text/decode/encoding_rule.h"
#include "text/fold.h"
#include "text/utf8_step.h"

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

const char kCut[] = "\xE2\x80\xA6";  // …

// Where the last `count` characters of the UTF-8 `text` start.
std::size_t LastCharacters(const std::string& text, std::uint64_t count) {
  std::size_t at = text.size();
  for (; at > 0 && count > 0; --count) {
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return at;
}

// Where the first `count` characters of the UTF-8 `text` end.
std::size_t FirstCharacters(const std::string& text, std::uint64_t count) {
  std::size_t at = 0;
  for (; at < text.size() && count > 0; --count) {
    do {
      ++at;
    } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return at;
}

// The characters of a match in UTF-8: all of them while there are no more
// than kLongLine, else the first and the last kAround.
class MatchCharacters {
 public:
  explicit MatchCharacters(std::string* head) : head_(*head) { head_.clear(); }
  void Push(char32_t c) {
    ++count_;
    if (count_ <= kLongLine) {
      AppendUtf8(c, &head_);
      return;
    }
    if (count_ == kLongLine + 1) {
      // The last kAround of those so far start the tail.
      const std::size_t from = LastCharacters(head_, kAround);
      for (std::size_t i = from; i < head_.size();) {
        char32_t cp = static_cast<unsigned char>(head_[i]);
        int size = 1;
        if (cp >= 0x80)
          size =
              DecodeUtf8At(reinterpret_cast<const unsigned char*>(head_.data()) + i,
                           reinterpret_cast<const unsigned char*>(head_.data()) + head_.size(), cp);
        tail_.Push(cp);
        i += static_cast<std::size_t>(size > 0 ? size : 1);
      }
      head_.resize(FirstCharacters(head_, kAround));
    }
    tail_.Push(c);
  }
  // A line feed, which takes the place of a carriage return just before it.
  void PushLineFeed() {
    if (count_ > 0 && count_ <= kLongLine && head_.back() == '\r') {
      head_.back() = '\n';
    } else if (count_ > kLongLine && tail_.Last() == '\r') {
      tail_.Last() = '\n';
    } else {
      Push('\n');
    }
  }
  void AppendTo(std::string* out) const {
    *out += head_;
    if (count_ <= kLongLine) return;
    *out += kCut;
    tail_.AppendTo(out);
  }

 private:
  std::string& head_;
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
  // Those characters in UTF-8 while they are no more than kLongLine, and
  // from the last kAround of those on, each in `last`, which keeps the last
  // kAround.
  std::string prefix;
  Ring last;
  // What a match's characters take, reused from match to match.
  std::string matched;
  std::string after;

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
    if (chars <= kLongLine) AppendUtf8(c, &prefix);
    if (chars > kLongLine - kAround) last.Push(c);
    at += static_cast<std::uint64_t>(size);
  }
  // The last kAround characters before `at`, in UTF-8, onto `out`.
  void AppendNear(std::string* out) const {
    if (chars <= kLongLine) {
      out->append(prefix, LastCharacters(prefix, kAround), std::string::npos);
    } else {
      last.AppendTo(out);
    }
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

inline const unsigned char* MatchTextReader::Bytes(std::uint64_t offset, std::size_t* available) {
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

inline int MatchTextReader::CharacterAt(std::uint64_t offset, char32_t* code_point) {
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
  // Most text is ASCII and code page 932: those without a call.
  if (*p < 0x80 && encoding_ != Encoding::kUtf16Le && encoding_ != Encoding::kUtf16Be) {
    *code_point = *p;
    return 1;
  }
  if (encoding_ == Encoding::kCp932 && available >= 2 && IsLeadByte(p[0]) && p[1] >= 0x40 &&
      p[1] <= 0xFC) {
    const char32_t cp = cp932_pair_table[Cp932LeadRow(p[0]) * kCp932Seconds + (p[1] - 0x40)];
    *code_point = cp == 0 ? kReplacement : cp;
    return 2;
  }
  const int taken = ReadCodePoint(encoding_, p, p + available, code_point);
  if (taken > 0) return taken;
  // Cut by the end of the file.
  *code_point = kReplacement;
  return static_cast<int>(available);
}

void MatchTextReader::Read(const MatchSpan& span, MatchText* text) {
  // Its storage kept from match to match.
  text->line = span.line;
  text->start_line = 0;
  text->column = text->offset = text->end_offset = 0;
  text->lines.clear();
  text->match_begin = text->match_end = 0;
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
  std::string& lines = text->lines;
  // What a row shows before the match, as though the line were short; the
  // last kAround characters are taken instead where it is long.
  if (chars_before <= kLongLine) lines = line.prefix;
  std::string near;
  if (chars_before > kAround) line.AppendNear(&near);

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
  std::string& after = line.after;
  after.clear();
  std::uint64_t after_chars = 0;
  bool cut_end = false;
  std::size_t around_end = 0;  // where the first kAround characters after it end
  for (std::uint64_t at = line.at;;) {
    const int size = CharacterAt(at, &c);
    if (size == 0 || c == '\n') break;
    if (c == '\r') {
      char32_t next;
      const int next_size = CharacterAt(at + static_cast<std::uint64_t>(size), &next);
      if (next_size > 0 && next == '\n') break;
    }
    if (after_chars >= kAround && line.chars + after_chars > kLongLine) {
      cut_end = true;
      break;
    }
    AppendUtf8(c, &after);
    if (++after_chars == kAround) around_end = after.size();
    at += static_cast<std::uint64_t>(size);
  }
  const bool long_last = cut_end || line.chars + after_chars > kLongLine;
  if (long_last && after_chars > kAround) {
    after.resize(around_end);
    cut_end = true;
  }
  const bool long_first = broken ? first_line_chars > kLongLine : long_last;

  if (long_first && chars_before > kAround) {
    lines = kCut;
    lines += near;
  }
  text->match_begin = lines.size();
  matched.AppendTo(&lines);
  text->match_end = lines.size();
  lines += after;
  if (cut_end) lines += kCut;
}

}  // namespace kotosagu
