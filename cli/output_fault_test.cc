// End to end with standard output failing under the program: a full
// device, at once or part way, and a reader that goes away. The run ends
// with the reason, or quietly as a pipe's writer does, and what it wrote
// before stays. They run against the Windows build under Wine too.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/match_lines.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"
#include "testing/temp_dir.h"

namespace kotosagu {
namespace {

using testing::Lines;
using testing::MatchLines;
using testing::RunKotosagu;
using testing::RunOptions;
using testing::RunResult;
using testing::SameOutput;
using testing::TempDir;

TEST(HostileOutputTest, EveryFailedWriteEndsWithTheReason) {
  // Standard output fails at the first flush of many lines, in the middle
  // of the run; at the interruption message; at an error message; and at
  // the final flush of a few lines (an empty match list on a full device
  // writes nothing, so it succeeds).
  TempDir dir;
  dir.Write("many/m", Lines(10000));
  dir.Write("one/a", "abc");
  struct Case {
    std::vector<std::string> args;
    std::string keys;
  } const cases[] = {
      {{"abc", "c:many"}, ""},
      {{"abc", "c:one"}, "q"},
      {{"abc", "/+", "c:one"}, ""},
      {{"abc", "c:one"}, ""},
  };
  const std::string reason =
      testing::HostText("kotosagu: cannot write standard output: No space left on device\n");
  for (const Case& c : cases) {
    RunOptions options;
    options.cwd = dir.path();
    options.stdout_path = "/dev/full";
    options.stdin_data = c.keys;
    RunResult result = RunKotosagu(testing::HostArgs(c.args), options);
    EXPECT_EQ(result.status, 2) << "case " << &c - cases;
    EXPECT_EQ(result.err, reason) << "case " << &c - cases;
  }
  RunOptions full;
  full.cwd = dir.path();
  full.stdout_path = "/dev/full";
  EXPECT_EQ(RunKotosagu(testing::HostArgs({"absent", "c:one"}), full).status, 1);
}

TEST(HostileOutputTest, KeepsWhatItWroteBeforeTheDeviceFilledUp) {
  TempDir dir;
  dir.Write("many/m", Lines(20000));  // some 300 KiB of match lines
  std::string mount_point = dir.MakeDir("mnt");
  if (mount("kotosagu-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "mount: " << std::strerror(errno);
  }
  RunOptions options;
  options.cwd = dir.path();
  options.stdout_path = mount_point + "/out";
  RunResult result = RunKotosagu(testing::HostArgs({"abc", "c:many"}), options);
  FILE* f = std::fopen(options.stdout_path.c_str(), "rb");
  std::string written;
  char buffer[65536];
  for (size_t n; f != nullptr && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    written.append(buffer, n);
  }
  if (f != nullptr) std::fclose(f);
  umount2(mount_point.c_str(), MNT_DETACH);
  EXPECT_EQ(result.status, 2);
  const std::string reason =
      testing::HostText("kotosagu: cannot write standard output: No space left on device\n");
  EXPECT_EQ(result.err, reason);
  // The device holds the first part of the output, exactly.
  std::string expected = testing::HostText(MatchLines("C:MANY\\m", 20000));
  EXPECT_GT(written.size(), 0u);
  EXPECT_TRUE(SameOutput(written, expected.substr(0, written.size())));
}

TEST(HostileOutputTest, EndsQuietlyWhenTheReaderHasSeenEnough) {
  // As `| head -1`: the reader takes the first line and closes the pipe.
  TempDir dir;
  dir.Write("many", Lines(100000));
  RunOptions options;
  options.cwd = dir.path();
  options.on_output = [](const std::string& out) { return out.find('\n') == std::string::npos; };
  RunResult result = RunKotosagu(testing::HostArgs({"abc", "c:."}), options);
  // As SIGPIPE ends it on POSIX; with status 2 on Windows, which has no signal.
  EXPECT_EQ(result.status, testing::UnderTest().windows ? 2 : 128 + SIGPIPE);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), testing::HostText("C:.\\many (1)\n"));
}

}  // namespace
}  // namespace kotosagu
