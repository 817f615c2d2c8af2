// The texts of many matches that the end-to-end tests search, and the
// output they give.
#ifndef KOTOSAGU_TESTING_MATCH_LINES_H_
#define KOTOSAGU_TESTING_MATCH_LINES_H_

#include <string>

namespace kotosagu::testing {

// "abc" on lines 1 to `count`, one a line.
std::string Lines(int count);

// The match lines of `path` on lines 1 to `count`, as the search for "abc"
// in Lines(count) prints them.
std::string MatchLines(const std::string& path, int count);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_MATCH_LINES_H_
