/*
 * Settles once, at construction, how text will be skipped: the method asked for is lowered to one
 * that the build and processor have, the pattern's first unit is spelled out, and the walk for
 * that method is made.
 */
#include "text/start_skipper.h"

#include "text/skip_walks.h"

namespace kotosagu {
namespace {

// The method asked for, or the next simpler one the processor and the build
// have.
SkipMethod Available(SkipMethod method) {
  if (method == SkipMethod::kBest) method = SkipMethod::kAvx2;
  // The order matters: a request lowered to SSE2 here is tested again by the next line, so it can
  // still end at the portable walk.
  if (method == SkipMethod::kAvx2 && !HaveAvx2()) method = SkipMethod::kSse2;
  if (method == SkipMethod::kSse2 && !HaveSse2()) method = SkipMethod::kPortable;
  return method;
}

}  // namespace

StartSkipper::StartSkipper(std::string_view pattern, SkipMethod method)
    : method_(pattern.empty() ? SkipMethod::kNone : Available(method)),
      spellings_(FindFirstUnitSpellings(pattern)) {
  switch (method_) {
    case SkipMethod::kAvx2:
      walk_ = MakeAvx2Walk(spellings_, walk_storage_);
      break;
    case SkipMethod::kSse2:
      walk_ = MakeSse2Walk(spellings_, walk_storage_);
      break;
    case SkipMethod::kPortable:
    case SkipMethod::kBest:
      walk_ = MakePortableWalk();
      break;
    case SkipMethod::kNone:
      break;
  }
}

}  // namespace kotosagu
