#include "text/stream_matcher.h"

namespace kotosagu {

StreamMatcher::StreamMatcher(std::string_view pattern) : pattern_(pattern) {}

}  // namespace kotosagu
