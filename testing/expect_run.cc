/*
 * Runs the program once, then checks output, status and standard error with non-fatal
 * expectations, so that one run can report several mismatches.
 */
#include "testing/expect_run.h"

#include <gtest/gtest.h>

#include <utility>

#include "testing/escape.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"

namespace kotosagu::testing {

void ExpectRun(const std::string& cwd, const std::vector<std::string>& args, const std::string& out,
               int status, RunOptions options) {
  ExpectRun(cwd, args, out, "", status, std::move(options));
}

void ExpectRun(const std::string& cwd, const std::vector<std::string>& args, const std::string& out,
               const std::string& err, int status, RunOptions options) {
  // Replaces any cwd the caller set in `options`.
  options.cwd = cwd;
  RunResult result = RunKotosagu(HostArgs(args), options);
  EXPECT_TRUE(SameOutput(result.out, HostText(out)))
      << "arguments: " << Escape(args.empty() ? "" : args[0]) << " ...";
  EXPECT_EQ(result.status, status);
  // Escaping both sides keeps a mismatch readable without making different bytes compare equal.
  EXPECT_EQ(Escape(result.err), Escape(HostText(err)));
}

}  // namespace kotosagu::testing
