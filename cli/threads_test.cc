// The search on many threads against the search on one, end to end: over
// trees made from a seed, every run must give the same standard output,
// standard error and exit status, byte for byte, whatever the number of
// threads.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/escape.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"
#include "testing/sjis.h"
#include "testing/subprocess.h"
#include "testing/temp_dir.h"
#include "testing/tree_maker.h"

namespace kotosagu {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::Sjis;
using testing::TempDir;
using testing::TreeMaker;

// The system calls that give a thread a table of descriptors of its own,
// which some containers' filters refuse: the search then keeps the
// process's one table, and must give the same bytes. (On Linux; elsewhere
// a table of one's own is never had.)
std::vector<long> OwnTableCalls() {
#if defined(SYS_close_range) && defined(SYS_unshare) && defined(SYS_pidfd_open) && \
    defined(SYS_pidfd_getfd)
  return {SYS_close_range, SYS_unshare, SYS_pidfd_open, SYS_pidfd_getfd};
#else
  return {};
#endif
}

// How a run's threads meet the kernel's table of descriptors.
enum class Tables { kOwn, kRefused };

RunResult RunWithThreads(const std::string& cwd, const std::vector<std::string>& args,
                         const std::string& threads, std::pair<int, std::uint64_t> limit = {},
                         Tables tables = Tables::kOwn) {
  RunOptions options;
  options.cwd = cwd;
  options.env = {"KOTOSAGU_THREADS=" + threads};
  if (limit.second != 0) options.limits = {limit};
  if (tables == Tables::kRefused) options.refused_calls = OwnTableCalls();
  if (!testing::UnderTest().windows && geteuid() == 0) {
    // Root reads everything: the locked entries need another user.
    options.as_user = true;
    options.uid = 65534;
  }
  return testing::RunKotosagu(testing::HostArgs(args), options);
}

TEST(ThreadsTest, ManyThreadsWriteWhatOneWrites) {
  const bool windows = testing::UnderTest().windows;
  const bool locked = !windows;
  const std::vector<std::vector<std::string>> searches = {
      {"abc", "c:t"},
      {Sjis("検索"), "/-*.exe", "c:t", "c:t\\missing", "c:t"},
      {"a", "/+*.txt;*.log", "c:t"},
      {"", "/*.dat", "c:t"},  // every unit a match
  };
  for (std::uint32_t seed = 1; seed <= (windows ? 2u : 6u); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir(testing::MemoryTempBase());
    if (locked) chmod(dir.path().c_str(), 0755);
    TreeMaker(seed).Make(dir, locked);
    for (const auto& args : searches) {
      SCOPED_TRACE("search " + testing::Escape(args[0]));
      RunResult one = RunWithThreads(dir.path(), args, "1");
      for (Tables tables : {Tables::kOwn, Tables::kRefused}) {
        if (windows && tables == Tables::kRefused) continue;
        for (const char* threads : {"2", "7"}) {
          const std::string run = std::string(threads) + " threads" +
                                  (tables == Tables::kRefused ? ", no table of their own" : "");
          RunResult many = RunWithThreads(dir.path(), args, threads, {}, tables);
          EXPECT_TRUE(testing::SameOutput(many.out, one.out)) << run;
          EXPECT_EQ(testing::Escape(many.err), testing::Escape(one.err)) << run;
          EXPECT_EQ(many.status, one.status) << run;
        }
      }
      if (windows || seed > 2) continue;
      // Many threads asked for, under limits that leave room for a few files
      // at once, or for little address space: they keep to what there is,
      // and lose nothing.
      std::vector<std::pair<int, std::uint64_t>> limits = {{RLIMIT_NOFILE, 16}};
      if (!testing::UnderShadowSanitizer()) limits.push_back({RLIMIT_AS, 256ull << 20});
      for (const auto& limit : limits) {
        RunResult few = RunWithThreads(dir.path(), args, "7", limit);
        const char* what = limit.first == RLIMIT_NOFILE ? "16 descriptors" : "256 MiB";
        EXPECT_TRUE(testing::SameOutput(few.out, one.out)) << what;
        EXPECT_EQ(testing::Escape(few.err), testing::Escape(one.err)) << what;
        EXPECT_EQ(few.status, one.status) << what;
      }
    }
  }
}

// Runs kotosagu with `args` in `cwd` on `threads` threads, under an
// open-file limit of `limit` with every descriptor from 3 below
// `open_below` already open, as a shell script or a build tool may leave
// them: a shell sets both up and then starts it.
RunResult RunWithFewDescriptors(const std::string& cwd, const std::vector<std::string>& args,
                                const std::string& threads, int limit, int open_below,
                                Tables tables) {
  std::vector<std::string> argv = {
      "/bin/bash",
      "-c",
      "ulimit -n \"$1\" && for ((fd = 3; fd < $2; ++fd)); do eval \"exec $fd</dev/null\"; done; "
      "shift 2; exec \"$@\"",
      "bash",
      std::to_string(limit),
      std::to_string(open_below)};
  for (const std::string& arg : testing::KotosaguCommand(args)) argv.push_back(arg);
  RunOptions options;
  options.cwd = cwd;
  options.env = {"LC_ALL=C", "KOTOSAGU_THREADS=" + threads};
  options.timeout_seconds = 30;
  if (tables == Tables::kRefused) options.refused_calls = OwnTableCalls();
  return testing::Run(argv, options);
}

TEST(ThreadsTest, FewFreeDescriptorsGiveWhatPlentyGives) {
  // Fifteen files in three levels, each level's directory listed before its
  // files; a file of 4 MiB with its matches far apart; and a chain of 40
  // levels, more than the walk keeps open, with a file before and after the
  // directory at each. Whatever is left free of the limit, from two (a
  // directory and a file at once) up, on any number of threads, the search
  // must neither hang nor lose a file: the same bytes as without a limit.
  KOTOSAGU_POSIX_ONLY("descriptors a parent left open: Wine holds some of its own");
  TempDir dir(testing::MemoryTempBase());
  for (const char* folder : {"s/", "s/a/", "s/a/b/"}) {
    for (int i = 1; i <= 5; ++i) dir.Write(folder + std::string("f") + std::to_string(i), "abc");
  }
  std::string large;
  for (int i = 0; i < 64; ++i) large += std::string(64 * 1024 - 4, 'x') + "abc\n";
  dir.Write("big/large.txt", large);
  std::string level = "deep";
  for (int k = 0; k < 40; ++k, level += "/d") {
    dir.Write(level + "/a.txt", "abc");
    dir.Write(level + "/z.txt", "x\nabc");
  }
  const struct {
    std::vector<std::string> args;
    long lines;
  } searches[] = {
      {{"abc", "c:s"}, 15},
      {{"abc", "c:big", "c:s"}, 79},
      {{"abc", "c:deep"}, 80},
  };
  const struct {
    int limit;
    int open_below;  // so that limit - open_below are free
  } pressures[] = {{5, 3}, {7, 5}, {6, 3}, {44, 41}, {100, 94}, {60, 49}, {90, 76}, {200, 150}};
  for (const auto& search : searches) {
    const std::vector<std::string>& args = search.args;
    RunOptions options;
    options.cwd = dir.path();
    RunResult plenty = testing::RunKotosagu(args, options);
    ASSERT_EQ(std::count(plenty.out.begin(), plenty.out.end(), '\n'), search.lines) << plenty.err;
    ASSERT_EQ(plenty.err, "");
    for (const auto& p : pressures) {
      for (const char* threads : {"1", "2", "15", "64"}) {
        for (Tables tables : {Tables::kOwn, Tables::kRefused}) {
          SCOPED_TRACE(args.back() + ", limit " + std::to_string(p.limit) + ", " +
                       std::to_string(p.limit - p.open_below) + " free, " + threads + " threads" +
                       (tables == Tables::kRefused ? ", no table of their own" : ""));
          RunResult few =
              RunWithFewDescriptors(dir.path(), args, threads, p.limit, p.open_below, tables);
          EXPECT_EQ(few.out, plenty.out);
          EXPECT_EQ(few.err, plenty.err);
          EXPECT_EQ(few.status, plenty.status);
        }
      }
    }
  }
}

TEST(ThreadsTest, AFullTableOfOpenFilesLosesNoFile) {
  // Every open that would make a descriptor above 15 fails, as it does when
  // the system's table of open files is full (ENFILE) or the process's
  // (EMFILE) while the open-file limit says nothing of it. The first file,
  // full of matches, opens only after the workers took the others: those of
  // dic/, as full, each open and waiting for the output, and the small files
  // of twelve directories, each kept open for them. Whatever the search
  // holds for later is given back before a file is given up: the same
  // bytes as without the shortage, on any number of threads.
  KOTOSAGU_POSIX_ONLY("a library preloaded into the program");
  TempDir dir(testing::MemoryTempBase());
  std::string heavy;
  for (int i = 0; i < 20000; ++i) heavy += "abc\n";
  for (int i = 10; i < 43; ++i) dir.Write("a/dic/f" + std::to_string(i) + ".dic", heavy);
  for (int d = 10; d < 22; ++d) {
    for (int i = 0; i < 20; ++i) {
      dir.Write("a/s" + std::to_string(d) + "/f" + std::to_string(i) + ".txt", "x\nabc\n");
    }
  }
  const std::vector<std::string> args = {"abc", "/*", "c:a"};
  RunOptions plenty_options;
  plenty_options.cwd = dir.path();
  RunResult plenty = testing::RunKotosagu(testing::HostArgs(args), plenty_options);
  ASSERT_EQ(plenty.status, 0) << plenty.err;
  ASSERT_EQ(plenty.err, "");
  for (const char* error : {"ENFILE", "EMFILE"}) {
    for (const char* threads : {"1", "15", "64"}) {
      for (Tables tables : {Tables::kOwn, Tables::kRefused}) {
        // The library sees only the calls on the process's table: the walk's,
        // and, where they keep that table, the workers'.
        SCOPED_TRACE(std::string(error) + ", " + threads + " threads" +
                     (tables == Tables::kRefused ? ", no table of their own" : ""));
        RunOptions options;
        if (tables == Tables::kRefused) options.refused_calls = OwnTableCalls();
        options.cwd = dir.path();
        options.env = {"LC_ALL=C", std::string("KOTOSAGU_THREADS=") + threads,
                       "LD_PRELOAD=" KOTOSAGU_OPEN_LIMIT_SHIM, "KOTOSAGU_SHIM_HIGHEST=15",
                       std::string("KOTOSAGU_SHIM_ERROR=") + error, "KOTOSAGU_SHIM_SLOW=f10.dic",
                       // The sanitizers' runtime must come first among the
                       // libraries, and is second to the shim here.
                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"};
        RunResult full = testing::Run(testing::KotosaguCommand(testing::HostArgs(args)), options);
        EXPECT_EQ(full.err, plenty.err);
        EXPECT_EQ(full.status, plenty.status);
        EXPECT_TRUE(full.out == plenty.out)
            << full.out.size() << " bytes, not " << plenty.out.size();
      }
    }
  }
}

TEST(ThreadsTest, RefusesAThreadCountThatIsNoWholeNumberInRange) {
  TempDir dir;
  dir.Write("a.txt", "abc\n");
  for (const char* setting : {"0", "-1", "two", "1.5", "257", ""}) {
    RunOptions options;
    options.cwd = dir.path();
    options.env = {std::string("KOTOSAGU_THREADS=") + setting};
    RunResult result = testing::RunKotosagu(testing::HostArgs({"abc", "c:."}), options);
    if (*setting == '\0') {
      // Empty counts as not set: one thread a processor.
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, testing::HostText("C:.\\a.txt (1)\n"));
      continue;
    }
    EXPECT_EQ(result.status, 2) << setting;
    EXPECT_EQ(result.out, "") << setting;
    EXPECT_EQ(result.err,
              testing::HostText(std::string("kotosagu: KOTOSAGU_THREADS is \"") + setting +
                                "\"; it must be a whole number from 1 to 256\n"))
        << setting;
  }
}

}  // namespace
}  // namespace kotosagu
