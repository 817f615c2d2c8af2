#include "text/stream_matcher.h"

namespace kotosagu {

StreamMatcher::StreamMatcher(std::string_view pattern, SkipMethod skip)
    : pattern_(pattern), skipper_(pattern_, skip) {}

}  // namespace kotosagu
