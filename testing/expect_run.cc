#include "testing/expect_run.h"

#include <gtest/gtest.h>

#include "testing/escape.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"

namespace kotosagu::testing {

void ExpectRun(const std::string& cwd, const std::vector<std::string>& args, const std::string& out,
               int status, RunOptions options) {
  options.cwd = cwd;
  RunResult result = RunKotosagu(HostArgs(args), options);
  EXPECT_TRUE(SameOutput(result.out, HostText(out)))
      << "arguments: " << Escape(args.empty() ? "" : args[0]) << " ...";
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.err, "");
}

}  // namespace kotosagu::testing
