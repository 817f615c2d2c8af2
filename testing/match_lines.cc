/*
 * Builds a text and its expected match lines; a count of 0 or less leaves both empty.
 */
#include "testing/match_lines.h"

namespace kotosagu::testing {

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "abc\n";
  return text;
}

std::string MatchLines(const std::string& path, int count) {
  std::string out;
  // Counts from 1, as the printed line numbers do.
  for (int i = 1; i <= count; ++i) out += path + " (" + std::to_string(i) + ")\n";
  return out;
}

}  // namespace kotosagu::testing
