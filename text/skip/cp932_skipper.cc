#include "text/skip/cp932_skipper.h"

#include "text/byte_classes.h"
#include "text/skip/cp932_walks.h"
#include "text/skip/follow_unit.h"
#include "text/skip/skip_method.h"

namespace kotosagu {
namespace {

// The method asked for, or the next simpler one the processor and the build
// have.
SkipMethod Available(SkipMethod method) {
  if (method == SkipMethod::kBest) method = SkipMethod::kAvx512Vbmi;
  if (method == SkipMethod::kAvx512Vbmi && !HaveAvx512Vbmi()) method = SkipMethod::kAvx512;
  if (method == SkipMethod::kAvx512 && !HaveAvx512()) method = SkipMethod::kAvx2;
  if (method == SkipMethod::kAvx2 && !HaveAvx2()) method = SkipMethod::kSse2;
  if (method == SkipMethod::kSse2 && !HaveSse2()) method = SkipMethod::kPortable;
  return method;
}

}  // namespace

Cp932Skipper::Cp932Skipper(std::string_view pattern, SkipMethod method)
    : pattern_(pattern),
      method_(pattern.empty() ? SkipMethod::kNone : Available(method)),
      spellings_(FindFirstUnitSpellings(pattern)) {
  switch (method_) {
    case SkipMethod::kAvx512Vbmi:
      walk_ = MakeAvx512VbmiWalk(spellings_, WalkStorage());
      break;
    case SkipMethod::kAvx512:
      walk_ = MakeAvx512Walk(spellings_, WalkStorage());
      break;
    case SkipMethod::kAvx2:
      walk_ = MakeAvx2Walk(spellings_, WalkStorage());
      break;
    case SkipMethod::kSse2:
      walk_ = MakeSse2Walk(spellings_, WalkStorage());
      break;
    case SkipMethod::kPortable:
    case SkipMethod::kBest:
      walk_ = MakePortableWalk();
      break;
    case SkipMethod::kNone:
      break;
  }
}

const unsigned char* Cp932Skipper::PassOver(const unsigned char* at,
                                            const unsigned char* end) const {
  // The per-byte step's comparisons, a unit at a time. A unit that does not
  // go on with the pattern sets the match position to where that unit alone
  // would take it from the start, which is where the skip leaves it.
  const auto* pattern = reinterpret_cast<const unsigned char*>(pattern_.data());
  const std::size_t size = pattern_.size();
  std::size_t pos = 0;
  for (const unsigned char* p = at; p < end;) {
    const unsigned char* unit = p;
    const bool pair = IsLeadByte(*p);
    if (pair && p + 1 == end) break;  // the second byte is not here yet
    p += pair ? 2 : 1;
    if (!FollowUnit(pattern, size, pos, unit, pair)) return unit;
    if (pos == size) break;
  }
  return at;
}

}  // namespace kotosagu
