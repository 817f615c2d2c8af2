// Code page 932 text fed to the matcher a block at a time: through its
// per-byte step, but where the matcher stands at the start of the pattern,
// where the code page 932 skipper passes over what cannot begin a match.
#ifndef KOTOSAGU_TEXT_SKIP_CP932_FEED_H_
#define KOTOSAGU_TEXT_SKIP_CP932_FEED_H_

#include <cstddef>

#include "text/line_number.h"
#include "text/skip/cp932_skipper.h"
#include "text/stream_matcher.h"

namespace kotosagu {

// Feeds `size` bytes from `data` to `matcher`, as its FeedByte would one at
// a time, and calls `on_match(line_no)` after each byte that completes a
// match. Stops early, returning false, when `on_match` returns false. While
// the match stands at the start of the pattern, text that cannot begin a
// match is passed over in bulk by `skipper`, made for the matcher's pattern.
// `spans` (NoSpans) is told of each byte before it goes through the per-byte
// step (At), and by the matcher of each unit that begins a match: no match
// begins in what the skipper passes over.
template <typename OnMatch, typename Spans>
bool FeedCp932Block(StreamMatcher& matcher, const Cp932Skipper& skipper, const unsigned char* data,
                    std::size_t size, LineNumber& line_no, OnMatch&& on_match, Spans& spans) {
  const unsigned char* p = data;
  const unsigned char* const end = data + size;
  while (p < end) {
    if (matcher.AtStart() && skipper.enabled()) {
      bool pending = false;
      p = skipper.Skip(p, end, line_no, pending);
      if (pending) matcher.AwaitSecondByte(p[-1]);
      if (end - p < static_cast<std::ptrdiff_t>(Cp932Skipper::kChunk + Cp932Skipper::kLookahead)) {
        // The block's tail goes through the per-byte step.
        for (; p < end; ++p) {
          spans.At(p);
          if (matcher.FeedByte(*p, line_no, spans) &&
              !on_match(static_cast<const LineNumber&>(line_no))) {
            return false;
          }
        }
        break;
      }
    }
    // The byte where the skip stopped, or the next one of a match under way.
    spans.At(p);
    if (matcher.FeedByte(*p++, line_no, spans) &&
        !on_match(static_cast<const LineNumber&>(line_no))) {
      return false;
    }
  }
  return true;
}

template <typename OnMatch>
bool FeedCp932Block(StreamMatcher& matcher, const Cp932Skipper& skipper, const unsigned char* data,
                    std::size_t size, LineNumber& line_no, OnMatch&& on_match) {
  NoSpans none;
  return FeedCp932Block(matcher, skipper, data, size, line_no, on_match, none);
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_CP932_FEED_H_
