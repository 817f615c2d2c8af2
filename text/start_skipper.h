// Bulk skipping for the stream matcher: while the matcher stands at the
// start of the pattern, most text cannot begin a match, and feeding it byte
// by byte would change nothing but the line number. The skipper passes over
// such text sixteen bytes at a time and counts its line feeds in bulk.
#ifndef KOTOSAGU_TEXT_START_SKIPPER_H_
#define KOTOSAGU_TEXT_START_SKIPPER_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kotosagu {

// How the skipper examines a chunk of text.
enum class SkipMethod {
  kNone,      // no skipping: every byte goes through the per-byte step
  kPortable,  // plain C++, a byte at a time within each chunk
  kVector,    // vector instructions where the machine has them (SSE2)
};

class StartSkipper {
 public:
  static constexpr std::size_t kChunk = 16;

  // `pattern` is a compiled pattern. With the empty pattern every unit
  // begins (and completes) a match, so nothing is ever skipped.
  StartSkipper(std::string_view pattern, SkipMethod method);

  bool enabled() const { return method_ != SkipMethod::kNone; }

  // From `p`, where a unit starts, no lead byte waits and the matcher is at
  // the start of the pattern, passes over whole chunks that the per-byte
  // step would leave so: chunks with no byte that could begin the pattern's
  // first unit in any of its spellings, no line feed that might be the
  // second byte of a character, and (while `line_no` is not 0) no byte that
  // could judge the text binary. Adds their line feeds to `line_no` unless
  // it is 0. Returns where it stopped: before the first chunk that needs the
  // per-byte step, or where fewer than kChunk + 1 bytes remain before `end`.
  // `pending` tells whether the byte before that point is a lead byte whose
  // second byte is the one at that point.
  const unsigned char* Skip(const unsigned char* p, const unsigned char* end,
                            std::int64_t& line_no, bool& pending) const;

 private:
  // The spellings of the pattern's first unit, as the text may hold it.
  struct LeadGroup {
    unsigned char lead;
    std::vector<unsigned char> seconds;
  };

  template <bool kBinaryChecks>
  const unsigned char* SkipPortable(const unsigned char* p, const unsigned char* end,
                                    std::int64_t& line_no, bool& pending) const;
  template <bool kBinaryChecks>
  const unsigned char* SkipVector(const unsigned char* p, const unsigned char* end,
                                  std::int64_t& line_no, bool& pending) const;

  SkipMethod method_;
  std::vector<unsigned char> singles_;  // single bytes that fold to the first unit
  std::vector<LeadGroup> pairs_;        // double-byte characters that do, by lead byte
  std::bitset<256> is_single_;          // the same, as sets for the portable path
  std::bitset<65536> is_pair_;          // indexed by lead * 256 + second
};

}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_START_SKIPPER_H_
