#include "text/stream_matcher.h"

namespace kotosagu {

StreamMatcher::StreamMatcher(const CompiledPattern& pattern)
    : pattern_(pattern.bytes()), skipper_(pattern.cp932_skipper()) {}

}  // namespace kotosagu
