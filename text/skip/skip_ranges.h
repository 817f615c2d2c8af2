// The byte classes the skipper needs as ranges of bytes, for the vector
// walks that compare bytes against ranges; included by their files only.
#ifndef KOTOSAGU_TEXT_SKIP_SKIP_RANGES_H_
#define KOTOSAGU_TEXT_SKIP_SKIP_RANGES_H_

#include <array>
#include <cstddef>

#include "text/byte_classes.h"
#include "text/fold.h"

namespace kotosagu {
namespace {

// The bytes from `low` to `high`, both included.
struct ByteRange {
  unsigned char low, high;
};

// The number of runs of consecutive bytes for which `in(b)` holds.
template <typename In>
constexpr std::size_t CountRanges(In in) {
  std::size_t count = 0;
  for (unsigned b = 0; b < 256; ++b) count += in(b) && (b == 0 || !in(b - 1));
  return count;
}

// Those runs in order, as kCount ranges.
template <std::size_t kCount, typename In>
constexpr std::array<ByteRange, kCount> MakeRanges(In in) {
  std::array<ByteRange, kCount> ranges{};
  std::size_t i = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (!in(b)) continue;
    if (b == 0 || !in(b - 1)) ranges[i].low = static_cast<unsigned char>(b);
    if (b == 255 || !in(b + 1)) ranges[i++].high = static_cast<unsigned char>(b);
  }
  return ranges;
}

// Whether the bytes for which `in(b)` holds are those of `ranges`.
template <std::size_t kCount, typename In>
constexpr bool RangesHold(const std::array<ByteRange, kCount>& ranges, In in) {
  for (unsigned b = 0; b < 256; ++b) {
    bool listed = false;
    for (const ByteRange& r : ranges) listed = listed || (b >= r.low && b <= r.high);
    if (listed != in(b)) return false;
  }
  return true;
}

constexpr auto kMayBeBinary = [](unsigned b) { return MayBeBinary(static_cast<unsigned char>(b)); };
constexpr auto kIsLead = [](unsigned b) { return IsLeadByte(static_cast<unsigned char>(b)); };
constexpr auto kFormsNoUnit = [](unsigned b) { return FormsNoUnit(static_cast<unsigned char>(b)); };
constexpr auto kIsControl = [](unsigned b) { return b < 0x20; };
constexpr auto kIsControlSpace = [](unsigned b) {
  return b < 0x20 && IsSpaceByte(static_cast<unsigned char>(b));
};
constexpr auto kMayBeBinaryAbove = [](unsigned b) { return b >= 0x20 && kMayBeBinary(b); };

// The bytes that may judge the text binary, as the control bytes less the
// white space among them and the rest of them above; then the lead-class
// bytes, and the bytes that form no unit.
constexpr auto kControlRanges = MakeRanges<CountRanges(kIsControl)>(kIsControl);
constexpr auto kControlSpaceRanges = MakeRanges<CountRanges(kIsControlSpace)>(kIsControlSpace);
constexpr auto kBinaryAboveRanges = MakeRanges<CountRanges(kMayBeBinaryAbove)>(kMayBeBinaryAbove);
constexpr auto kLeadRanges = MakeRanges<CountRanges(kIsLead)>(kIsLead);
constexpr auto kNoUnitRanges = MakeRanges<CountRanges(kFormsNoUnit)>(kFormsNoUnit);
static_assert(RangesHold(kControlRanges, kIsControl) &&
                  RangesHold(kControlSpaceRanges, kIsControlSpace) &&
                  RangesHold(kBinaryAboveRanges, kMayBeBinaryAbove) &&
                  RangesHold(kLeadRanges, kIsLead) && RangesHold(kNoUnitRanges, kFormsNoUnit),
              "the ranges hold exactly their classes");
static_assert(
    [] {
      for (unsigned b = 0; b < 256; ++b) {
        bool binary = (kIsControl(b) && !kIsControlSpace(b)) || kMayBeBinaryAbove(b);
        if (binary != kMayBeBinary(b)) return false;
      }
      return true;
    }(),
    "the three sets make up the bytes that may judge the text binary");

}  // namespace
}  // namespace kotosagu

#endif  // KOTOSAGU_TEXT_SKIP_SKIP_RANGES_H_
