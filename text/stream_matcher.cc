/*
 * Prepares a matcher, sizing the pattern's first unit from its first byte: 2 for a lead byte,
 * otherwise 1, and 0 for an empty pattern.
 */
#include "text/stream_matcher.h"

namespace kotosagu {

StreamMatcher::StreamMatcher(const std::string& units)
    : pattern_(units),
      state_(),
      first_unit_(units.empty()                                      ? 0
                  : IsLeadByte(static_cast<unsigned char>(units[0])) ? 2
                                                                     : 1) {}

}  // namespace kotosagu
