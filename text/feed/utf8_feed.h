// UTF-8 text fed to the matcher: passed over in its own bytes while the
// matcher stands at the start of the pattern (Utf8Skipper), and decoded a
// character at a time into code page 932 text everywhere else. The matcher
// sees what it would see of the whole text decoded (TextDecoder), but for
// the characters the skip passes over, which would change nothing.
#ifndef KOTOSAGU_TEXT_FEED_UTF8_FEED_H_
#define KOTOSAGU_TEXT_FEED_UTF8_FEED_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/decode/cp932_unicode.h"
#include "text/decode/decode_steps.h"
#include "text/decoded_text.h"
#include "text/line_number.h"
#include "text/skip/utf8_skipper.h"
#include "text/stream_matcher.h"
#include "text/utf8_step.h"

namespace kotosagu {

class Utf8Feed {
 public:
  // With `skipper`, which must outlive the feed.
  explicit Utf8Feed(const Utf8Skipper& skipper)
      : skipper_(skipper), table_(Cp932FromUnicodeTable()) {}

  // Forgets a character held from the file before.
  void Start() { held_size_ = 0; }

  // Whether the bytes fed so far end in a character they cut, held for the
  // next Feed.
  bool holds_character() const { return held_size_ > 0; }

  // Feeds the `size` bytes at `data`, the next of the file, to `matcher` as
  // FeedCp932Block would feed their decoded text, and calls `on_match(line_no)`
  // after each character that completes a match; stops early, returning
  // false, when that returns false. A character that the end cuts is held
  // for the next call.
  // With `until_binary`, it also stops, returning false, at the first
  // character that judges the text binary.
  template <typename OnMatch>
  bool Feed(StreamMatcher& matcher, const unsigned char* data, std::size_t size,
            LineNumber& line_no, OnMatch&& on_match, bool until_binary = false) {
    NoSpans none;
    return Feed(matcher, data, size, line_no, on_match, until_binary, none, 0);
  }
  // The same, telling `spans` (NoSpans) the file offset and size of each
  // character before its text goes to the matcher, `data` being at
  // `offset` in the file.
  template <typename OnMatch, typename Spans>
  bool Feed(StreamMatcher& matcher, const unsigned char* data, std::size_t size,
            LineNumber& line_no, OnMatch&& on_match, bool until_binary, Spans& spans,
            std::uint64_t offset);

  // The end of the file, or of the text before a hole: a character still
  // held is cut, and judges the text binary, as TextDecoder::Finish has it;
  // what comes after is read as after Start.
  template <typename OnMatch>
  bool Finish(StreamMatcher& matcher, LineNumber& line_no, OnMatch&& on_match) {
    if (held_size_ == 0) return true;
    held_size_ = 0;
    const unsigned char binary = kBinaryByte;
    return FeedDecoded(matcher, &binary, &binary + 1, line_no, on_match);
  }

 private:
  template <typename OnMatch>
  static bool FeedDecoded(StreamMatcher& matcher, const unsigned char* p, const unsigned char* end,
                          LineNumber& line_no, OnMatch& on_match) {
    NoSpans none;
    return FeedDecoded(matcher, p, end, line_no, on_match, none);
  }
  template <typename OnMatch, typename Spans>
  static bool FeedDecoded(StreamMatcher& matcher, const unsigned char* p, const unsigned char* end,
                          LineNumber& line_no, OnMatch& on_match, Spans& spans) {
    for (; p < end; ++p) {
      if (matcher.FeedByte(*p, line_no, spans) &&
          !on_match(static_cast<const LineNumber&>(line_no))) {
        return false;
      }
    }
    return true;
  }

  const Utf8Skipper& skipper_;
  const std::uint16_t* const table_;
  unsigned char held_[kLongestCharacter] = {};
  int held_size_ = 0;
};

template <typename OnMatch, typename Spans>
bool Utf8Feed::Feed(StreamMatcher& matcher, const unsigned char* data, std::size_t size,
                    LineNumber& line_no, OnMatch&& on_match, bool until_binary, Spans& spans,
                    std::uint64_t offset) {
  const unsigned char* p = data;
  const unsigned char* const end = data + size;
  unsigned char decoded[kOwnCharacterSize];
  // First the character held from the block before, completed from this one.
  // (No character is longer than the held bytes can be.)
  const int held_before = held_size_;
  while (held_size_ > 0 && held_size_ < kLongestCharacter && p < end) {
    held_[held_size_++] = *p++;
    unsigned char* out = decoded;
    int taken = StepUtf8(held_, held_ + held_size_, table_, out);
    if (taken == 0) continue;
    if (taken < 0) taken = -taken;
    p -= held_size_ - taken;  // what the character did not take
    held_size_ = 0;
    spans.Character(offset - static_cast<std::uint64_t>(held_before), taken);
    if (!FeedDecoded(matcher, decoded, out, line_no, on_match, spans)) return false;
    if (until_binary && line_no == 0) return false;
  }
  // The skip reads the bytes just before where it starts.
  const unsigned char* const skip_from = data + Utf8Skipper::kLookbehind;
  const bool skips = skipper_.enabled();
  while (p < end) {
    if (skips && p >= skip_from && matcher.AtStart()) {
      p = skipper_.Skip(p, end, line_no);
    }
    unsigned char* out = decoded;
    int taken = StepUtf8(p, end, table_, out);
    if (taken == 0) {
      held_size_ = static_cast<int>(end - p);
      std::memcpy(held_, p, static_cast<std::size_t>(held_size_));
      return true;
    }
    if (taken < 0) taken = -taken;
    spans.Character(offset + static_cast<std::uint64_t>(p - data), taken);
    p += taken;
    if (!FeedDecoded(matcher, decoded, out, line_no, on_match, spans)) return false;
    if (until_binary && line_no == 0) return false;
  }
  return true;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_FEED_UTF8_FEED_H_
