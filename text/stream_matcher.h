// The stream matcher: folds file text into units byte by byte, in the same
// way as the search pattern was folded, advances a match position through
// the pattern, counts lines and judges whether the text is binary.
//
// It is a restart matcher, not a full substring search: after a mismatch it
// tries only the current unit against the pattern's first unit, so a match
// whose start overlaps a longer failed prefix is missed (aab in aaab), and
// after a reported match it starts afresh, so matches never overlap. That
// is the program's defined behaviour, not a fault to mend: a full substring
// search would change the results, finding aab in aaab.
#ifndef KOTOSAGU_TEXT_STREAM_MATCHER_H_
#define KOTOSAGU_TEXT_STREAM_MATCHER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_classes.h"
#include "text/fold.h"
#include "text/line_number.h"
#include "text/own_characters.h"

namespace kotosagu {

struct ScannerState {
  // Index into the pattern up to which the text has matched; always at the
  // boundary of a unit.
  std::size_t match_pos = 0;
  // Set while a lead byte waits for its second byte.
  bool pending_lead = false;
  // The lead byte that waits, while pending_lead is set.
  unsigned char lead = 0;
  // Set while the text comes decoded from another encoding, where a
  // character of its own (text/own_characters.h) is one character in three
  // units; clear while it is code page 932 as it stands, where each unit is
  // a character.
  bool decoded = false;
};

// Where matches begin, for the forms that show them (text/feed/text_feed.h).
// The matcher calls Began(back, line_no) for each unit that begins a
// match: the unit began `back` bytes before the end of the byte just fed
// (1, or 2 for a lead byte and its second), on line `line_no`. The feeds
// call At(byte) before each byte they feed a block at a time, and
// Character(offset, size) before the text of each character they decode
// one at a time, so that such a policy knows where that is. This one, for
// the default form, is told nothing and costs nothing.
struct NoSpans {
  void At(const unsigned char*) {}
  void Character(std::uint64_t, int) {}
  void Began(int, LineNumber) {}
};

class StreamMatcher {
 public:
  // Matches the compiled pattern `units` (CompilePattern), which must
  // outlive the matcher; the matcher keeps only its own match state, so any
  // number of them may share one pattern. Text is fed a byte at a time
  // here, and a block at a time, passed over in bulk where it cannot begin
  // a match, by FeedCp932Block (text/skip/cp932_feed.h) and Utf8Feed.
  explicit StreamMatcher(const std::string& units);
  StreamMatcher(std::string&&) = delete;

  // Forgets any partial match and waiting lead byte, for a new file, whose
  // text is code page 932 as it stands until ReadDecodedText says otherwise.
  void Reset() { state_ = ScannerState(); }

  // Takes the text fed from here on as decoded from another encoding (until
  // Reset, or a Restore of a state from before): there the empty pattern
  // matches a character of its own once, at its first unit, not at each of
  // its three.
  void ReadDecodedText() { state_.decoded = true; }

  // Consumes one byte of file text, updating `line_no`: a line feed counts a
  // line (unless the file is already judged binary), a control byte other
  // than white space, 0x05, 0x07, 0x08 and 0x1B judges the file binary.
  // Returns true when a match of the whole pattern ends at this byte.
  [[gnu::always_inline]] inline bool FeedByte(unsigned char b, LineNumber& line_no) {
    NoSpans none;
    return FeedByte(b, line_no, none);
  }
  // The same, telling `spans` of each unit that begins a match (NoSpans).
  template <typename Spans>
  [[gnu::always_inline]] inline bool FeedByte(unsigned char b, LineNumber& line_no, Spans& spans);

  // Whether the matcher stands at the start of the pattern with no lead byte
  // waiting: where text may be passed over in bulk.
  bool AtStart() const { return state_.match_pos == 0 && !state_.pending_lead; }
  // Takes `lead`, a lead byte passed over in bulk at the end of what was
  // passed, as waiting for its second byte, as FeedByte would have left it.
  void AwaitSecondByte(unsigned char lead) {
    state_.pending_lead = true;
    state_.lead = lead;
  }

  const ScannerState& state() const { return state_; }
  // Puts the matcher back in a state it had, to feed the same text again.
  void Restore(const ScannerState& state) { state_ = state; }

 private:
  // Each compares one unit, which began `back` bytes before the end of the
  // byte just fed, on `line_no`.
  template <typename Spans>
  [[gnu::always_inline]] inline bool CompareSingle(unsigned char unit, int back, LineNumber line_no,
                                                   Spans& spans);
  template <typename Spans>
  [[gnu::always_inline]] inline bool ComparePair(unsigned char lead, unsigned char second,
                                                 LineNumber line_no, Spans& spans);
  [[gnu::always_inline]] inline bool Completed();
  // Tells `spans` where the unit just compared stands where it begins a
  // match: the position then stands just past the pattern's first unit, a
  // place no other comparison leaves it at (the empty pattern's is 0).
  template <typename Spans>
  [[gnu::always_inline]] inline void Began(int back, LineNumber line_no, Spans& spans) {
    if (state_.match_pos == first_unit_) spans.Began(back, line_no);
  }

  const std::string_view pattern_;  // the pattern's bytes, a NUL after them
  ScannerState state_;
  const std::size_t first_unit_;  // the size of its first unit: 0, 1 or 2
};

inline bool StreamMatcher::Completed() {
  if (state_.match_pos != pattern_.size()) return false;
  state_.match_pos = 0;
  return true;
}

template <typename Spans>
inline bool StreamMatcher::CompareSingle(unsigned char unit, int back, LineNumber line_no,
                                         Spans& spans) {
  if (unit == 0x20) return false;  // spaces never take part
  const char* p = pattern_.data();
  auto u = static_cast<char>(unit);
  if (p[state_.match_pos] == u) {
    ++state_.match_pos;
  } else {
    state_.match_pos = p[0] == u ? 1 : 0;
  }
  Began(back, line_no, spans);
  return Completed();
}

template <typename Spans>
inline bool StreamMatcher::ComparePair(unsigned char lead, unsigned char second, LineNumber line_no,
                                       Spans& spans) {
  // A unit matches only where the pattern holds both of its bytes; a pattern
  // that ends in a lone lead byte can therefore never be completed.
  const char* p = pattern_.data();
  auto l = static_cast<char>(lead), s = static_cast<char>(second);
  std::size_t pos = state_.match_pos;
  if (pos + 2 <= pattern_.size() && p[pos] == l && p[pos + 1] == s) {
    state_.match_pos = pos + 2;
  } else {
    state_.match_pos = pattern_.size() >= 2 && p[0] == l && p[1] == s ? 2 : 0;
  }
  Began(2, line_no, spans);
  if (!Completed()) return false;
  // The empty pattern matches at every character. Only in decoded text is
  // such a unit part of one begun before it; in code page 932 text it is a
  // pair of its own, which that code page leaves unassigned.
  return !(pattern_.empty() && state_.decoded && IsOwnNextUnit(lead, second));
}

template <typename Spans>
inline bool StreamMatcher::FeedByte(unsigned char b, LineNumber& line_no, Spans& spans) {
  if (state_.pending_lead) {
    state_.pending_lead = false;
    unsigned char lead = state_.lead;
    auto code = static_cast<CharCode>(lead << 8 | b);
    CharCode half = ToSingleByte(code);
    if (half != code) {
      return CompareSingle(static_cast<unsigned char>(ToLowerCode(half)), 2, line_no, spans);
    }
    return ComparePair(lead, b, line_no, spans);
  }
  switch (byte_classes[b]) {
    case ByteClass::kUnit:
      return CompareSingle(static_cast<unsigned char>(ToLowerCode(b)), 1, line_no, spans);
    case ByteClass::kSkipped:
      return false;
    case ByteClass::kLead:
      state_.lead = b;
      state_.pending_lead = true;
      return false;
    case ByteClass::kLineFeed:
      if (line_no != 0) ++line_no;
      return false;
    case ByteClass::kNeutral:
      return false;
    case ByteClass::kBinary:
      line_no = 0;
      return false;
  }
  return false;
}

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_STREAM_MATCHER_H_
