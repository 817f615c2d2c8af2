// The check at the heart of the end-to-end tests, on POSIX hosts: one run
// of the program under test against its whole expected output.
#ifndef KOTOSAGU_TESTING_EXPECT_RUN_H_
#define KOTOSAGU_TESTING_EXPECT_RUN_H_

#include <string>
#include <vector>

#include "testing/subprocess.h"

namespace kotosagu::testing {

// Runs the program under test in `cwd` and checks its standard output byte
// for byte (SameOutput), its exit status and that it wrote nothing to
// standard error. `args` and `out` are as on POSIX, with c: for the working
// directory's drive; they are turned into the form of the program under
// test's host (HostArgs, HostText).
void ExpectRun(const std::string& cwd, const std::vector<std::string>& args, const std::string& out,
               int status, RunOptions options = {});

// The same, with `err` what it must write to standard error (also turned
// into its host's form).
void ExpectRun(const std::string& cwd, const std::vector<std::string>& args, const std::string& out,
               const std::string& err, int status, RunOptions options = {});

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_EXPECT_RUN_H_
