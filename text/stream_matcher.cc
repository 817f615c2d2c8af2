#include "text/stream_matcher.h"

namespace kotosagu {

StreamMatcher::StreamMatcher(const std::string& units) : pattern_(units) {}

}  // namespace kotosagu
