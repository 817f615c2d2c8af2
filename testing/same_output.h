// Comparing what a test got with what it expected, byte for byte, with a
// failure message that stays short for outputs of any size.
#ifndef KOTOSAGU_TESTING_SAME_OUTPUT_H_
#define KOTOSAGU_TESTING_SAME_OUTPUT_H_

#include <gtest/gtest.h>

#include <string>

namespace kotosagu::testing {

// Succeeds when `actual` equals `expected`. Otherwise the message says
// where they differ: the sizes, the line counts and the first line that
// differs, escaped; and both outputs whole, escaped, when they are short.
::testing::AssertionResult SameOutput(const std::string& actual, const std::string& expected);

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_SAME_OUTPUT_H_
