// Bulk skipping for the stream matcher: while the matcher stands at the
// start of the pattern, most text cannot begin a match, and feeding it byte
// by byte would change nothing but the line number. The skipper passes over
// such text a chunk at a time and counts its line feeds in bulk.
#ifndef KOTOSAGU_TEXT_SKIP_CP932_SKIPPER_H_
#define KOTOSAGU_TEXT_SKIP_CP932_SKIPPER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/line_number.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/skip_method.h"
#include "text/skip/unit_spellings.h"

namespace kotosagu {

class Cp932Skipper {
 public:
  // A walk over chunks (text/skip/cp932_walks.h).
  using Walk = Cp932Walk;
  static constexpr std::size_t kWalkStorage = 2560;
  static constexpr std::size_t kWalkAlignment = 64;

  static constexpr std::size_t kChunk = 64;
  // Bytes past a chunk that its examination reads.
  static constexpr std::size_t kLookahead = 4;

  // `pattern` is a compiled pattern, whose bytes must stay where they are
  // while the skipper lives. With the empty pattern every unit begins (and
  // completes) a match, so nothing is ever skipped.
  Cp932Skipper(std::string_view pattern, SkipMethod method);
  // The walk's masks sit at an address the skipper picked within itself.
  Cp932Skipper(const Cp932Skipper&) = delete;
  Cp932Skipper& operator=(const Cp932Skipper&) = delete;

  bool enabled() const { return method_ != SkipMethod::kNone; }
  // The method in use, after falling back from what the processor lacks.
  SkipMethod method() const { return method_; }

  // From `p`, where a unit starts, no lead byte waits and the matcher is at
  // the start of the pattern, passes over the text that the per-byte step
  // would leave so, adding its line feeds to `line_no` unless that is 0, or
  // setting it to 0 where a byte judges the text binary. Stops at the first
  // place where a match may begin that PassOver cannot rule out; no lead
  // byte waits there. Or stops, with `pending` telling whether the byte
  // before is a lead byte that waits, where fewer than kChunk + kLookahead
  // bytes remain before `end`.
  const unsigned char* Skip(const unsigned char* p, const unsigned char* end, LineNumber& line_no,
                            bool& pending) const {
    pending = false;
    return walk_ == nullptr ? p : walk_(*this, WalkStorage(), p, end, line_no, pending);
  }

  const FirstUnitSpellings& spellings() const { return spellings_; }
  bool IsSingleSpelling(unsigned char b) const { return spellings_.is_single[b]; }
  bool IsPairSpelling(unsigned char lead, unsigned char second) const {
    return spellings_.is_pair[lead << 8 | second];
  }
  // Follows the per-byte step from `at`, where a unit starts that spells
  // the first unit, through the units after it (passing over the bytes that
  // form none) up to the first that does not go on with the pattern, and
  // returns where that unit starts: the step starts afresh there, as the
  // skip would. Returns `at` itself where the pattern is completed or
  // `end` comes first.
  const unsigned char* PassOver(const unsigned char* at, const unsigned char* end) const;

 private:
  std::string_view pattern_;
  SkipMethod method_;
  Walk walk_ = nullptr;
  // The walk's masks and constants, made once for the pattern, at the first
  // kWalkAlignment boundary within walk_buffer_. The skipper aligns them
  // itself because not every place an object can live keeps the alignment
  // its type asks for: the stack frames that an address checker moves to
  // the heap do not, nor the stack on some hosts' compilers.
  const unsigned char* WalkStorage() const {
    auto at = reinterpret_cast<std::uintptr_t>(walk_buffer_);
    return walk_buffer_ + (-at & (kWalkAlignment - 1));
  }
  unsigned char* WalkStorage() {
    return const_cast<unsigned char*>(static_cast<const Cp932Skipper*>(this)->WalkStorage());
  }
  unsigned char walk_buffer_[kWalkStorage + kWalkAlignment - 1];
  FirstUnitSpellings spellings_;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_CP932_SKIPPER_H_
