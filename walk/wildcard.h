// The wildcard test of file names against the stored name patterns.
#ifndef KOTOSAGU_WALK_WILDCARD_H_
#define KOTOSAGU_WALK_WILDCARD_H_

#include <string>
#include <string_view>
#include <vector>

namespace kotosagu {

// Whether `name` matches `pattern` in one forward pass without backtracking.
// Bytes compare exactly. "?" stands for any one byte, the name's end among
// them, after which the pattern fails. "*" at the end of the pattern matches
// the rest; otherwise it skips name bytes up to and including the first
// occurrence of the byte after it, and matching goes on behind that
// occurrence; a later occurrence is never tried, so "*.C" fails on "A.B.C".
// A "?" or "*" right after a "*" is that literal byte.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Whether `name` matches at least one of `patterns`, tried in order. False
// for an empty list.
bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view name);

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_WILDCARD_H_
