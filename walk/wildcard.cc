#include "walk/wildcard.h"

namespace kotosagu {
namespace {

// The byte at `i`, or the terminator 0 at and past the end.
char At(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t j = 0;
  while (j <= name.size()) {
    char c = At(pattern, p);
    if (c == '\0') return At(name, j) == '\0';
    if (c == '?') {
      ++p;
      ++j;
    } else if (c == '*') {
      if (p + 1 >= pattern.size()) return true;
      if (At(name, j) == pattern[p + 1]) p += 2;
      ++j;
    } else if (c == At(name, j)) {
      ++p;
      ++j;
    } else {
      return false;
    }
  }
  return false;
}

bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view name) {
  for (const std::string& pattern : patterns) {
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

}  // namespace kotosagu
