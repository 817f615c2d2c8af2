#include "walk/wildcard.h"

namespace kotosagu {
namespace {

// The byte at `i`, or the terminator 0 at and past the end.
char At(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }

// The pass of WildcardMatch from pattern byte `p` and name byte `j` on.
bool MatchFrom(std::string_view pattern, size_t p, std::string_view name, size_t j) {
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

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return MatchFrom(pattern, 0, name, 0);
}

bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view name) {
  // Most patterns begin with a star and a byte, as "*.EXE" does, and the
  // star takes the name up to that byte's first occurrence: found once for
  // each run of patterns that begin with the same byte, not once a pattern.
  char sought = '\0';
  size_t found = std::string_view::npos;
  for (const std::string& pattern : patterns) {
    if (pattern.size() >= 2 && pattern[0] == '*' && pattern[1] != '\0') {
      if (pattern[1] != sought) {
        sought = pattern[1];
        found = name.find(sought);
      }
      if (found != std::string_view::npos && MatchFrom(pattern, 2, name, found + 1)) return true;
    } else if (WildcardMatch(pattern, name)) {
      return true;
    }
  }
  return false;
}

}  // namespace kotosagu
