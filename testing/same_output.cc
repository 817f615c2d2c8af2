/*
 * Compares two outputs and, on a mismatch, finds the first differing byte, backs up to the start
 * of its line and quotes that line from both. Everything before that byte is equal, so one line
 * start and one line number serve both texts.
 */
#include "testing/same_output.h"

#include <algorithm>

#include "testing/escape.h"

namespace kotosagu::testing {
namespace {

// Outputs up to this size are printed whole when they differ.
constexpr size_t kPrintedWhole = 2048;

}  // namespace

::testing::AssertionResult SameOutput(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The range is cut to the shorter length because mismatch reads equally far into `expected`.
  size_t at =
      std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()),
                    expected.begin())
          .first -
      actual.begin();
  // The search starts before `at`, so a differing newline belongs to the line it ends. For
  // "ab\ncd" against "ab\ncx", `at` is 4, the newline is found at 2 and the line starts at 3.
  size_t line_start = actual.rfind('\n', at == 0 ? 0 : at - 1);
  line_start = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
  auto line_at = [&](const std::string& text) {
    return Escape(
        text.substr(line_start, std::min<size_t>(text.find('\n', line_start) - line_start, 300)));
  };
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "outputs differ at byte " << at << " (line "
          << std::count(actual.begin(), actual.begin() + at, '\n') + 1 << ")\n  got "
          << actual.size() << " bytes, " << std::count(actual.begin(), actual.end(), '\n')
          << " lines: \"" << line_at(actual) << "\"\n  expected " << expected.size() << " bytes, "
          << std::count(expected.begin(), expected.end(), '\n') << " lines: \"" << line_at(expected)
          << "\"";
  if (actual.size() <= kPrintedWhole && expected.size() <= kPrintedWhole) {
    failure << "\n  got:      \"" << Escape(actual) << "\"\n  expected: \"" << Escape(expected)
            << "\"";
  }
  return failure;
}

}  // namespace kotosagu::testing
