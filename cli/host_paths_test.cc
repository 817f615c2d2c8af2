// Paths in the host's own form (KOTOSAGU_PATHS=host), end to end: the drive
// entries and host paths it takes, the paths it prints, and, over trees
// made from a seed, the same lines in the same order as the DOS form, each
// path turned into the host's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"
#include "testing/subprocess.h"
#include "testing/temp_dir.h"
#include "testing/tree_maker.h"

namespace kotosagu {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

RunResult RunIn(const std::string& cwd, const std::vector<std::string>& args,
                std::vector<std::string> env) {
  RunOptions options;
  options.cwd = cwd;
  options.env = std::move(env);
  return testing::RunKotosagu(testing::HostArgs(args), options);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Backslashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

TEST(HostPathsTest, TakesAndPrintsTheHostsOwnPaths) {
  const bool windows = testing::UnderTest().windows;
  TempDir dir;
  dir.Write("Doc/notes/memo.txt", "abc\n");
  dir.Write("other/a.txt", "x\nabc\n");
  // A backslash in a name is a byte of it on POSIX.
  if (!windows) dir.Write("Doc/we\\ird.txt", "abc\n");
  const std::string weird = windows ? "" : "Doc/we\\ird.txt (1)\n";
  // The POSIX and the Windows lines; "C:" at a line's start is the drive of
  // the working directory, and lines end as the host ends them.
  const struct {
    std::vector<std::string> args;  // after the search string
    std::string posix, windows;
    int status;
  } cases[] = {
      {{"c:doc"}, "Doc/notes/memo.txt (1)\n" + weird, "C:Doc\\notes\\memo.txt (1)\n", 0},
      {{"c:."},
       "./Doc/notes/memo.txt (1)\n" + (weird.empty() ? "" : "./" + weird) + "./other/a.txt (2)\n",
       "C:.\\Doc\\notes\\memo.txt (1)\nC:.\\other\\a.txt (2)\n",
       0},
      {{"c:doc\\..\\other"}, "Doc/../other/a.txt (2)\n", "C:Doc\\..\\other\\a.txt (2)\n", 0},
      {{"c:" + Upper(dir.path()) + "\\DOC"},
       dir.path() + "/Doc/notes/memo.txt (1)\n" + (weird.empty() ? "" : dir.path() + "/" + weird),
       "",
       0},
      // A host path, exactly as written, where it names a directory.
      {{"Doc"}, "Doc/notes/memo.txt (1)\n" + weird, "Doc\\notes\\memo.txt (1)\n", 0},
      {{"./Doc/"}, "./Doc/notes/memo.txt (1)\n./" + weird, "./Doc/notes\\memo.txt (1)\n", 0},
      // A run of separators at its end is printed as one.
      {{"other//"}, "other/a.txt (2)\n", "other/a.txt (2)\n", 0},
      {{"./Doc///"}, "./Doc/notes/memo.txt (1)\n./" + weird, "./Doc/notes\\memo.txt (1)\n", 0},
      {{"other", "Doc/notes"},
       "other/a.txt (2)\nDoc/notes/memo.txt (1)\n",
       "other\\a.txt (2)\nDoc/notes\\memo.txt (1)\n",
       0},
      // From the root, a second argument with two slashes is a directory;
      // one with one slash stays the file-name patterns.
      {{dir.path() + "/other"},
       dir.path() + "/other/a.txt (2)\n",
       dir.path() + "/other\\a.txt (2)\n",
       0},
      {{"/*.txt", "c:other"}, "other/a.txt (2)\n", "C:other\\a.txt (2)\n", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"abc"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::Escape(c.args.front()));
    RunResult result = RunIn(dir.path(), args, {"KOTOSAGU_PATHS=host"});
    std::string expected = c.posix;
    if (windows) {
      // An absolute drive entry is shown from its drive, in the real case.
      expected = c.windows.empty() ? std::string(1, testing::UnderTest().drive) + ":" +
                                         Backslashed(dir.path()) + "\\Doc\\notes\\memo.txt (1)\n"
                                   : c.windows;
    }
    EXPECT_EQ(testing::Escape(result.out), testing::Escape(testing::HostText(expected)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
  }

  // On POSIX a host path is not looked up ignoring case: "doc" is not Doc.
  if (!windows) {
    RunResult result = RunIn(dir.path(), {"abc", "doc", "other"}, {"KOTOSAGU_PATHS=host"});
    EXPECT_EQ(result.out, "other/a.txt (2)\n");
    EXPECT_EQ(result.err, "kotosagu: doc: no such directory\n");
    EXPECT_EQ(result.status, 2);
  }

  // Unset, empty and dos are the DOS form, byte for byte; anything else is
  // refused before anything is searched.
  const std::string dos =
      "C:DOC\\notes\\memo.txt (1)\n" + std::string(windows ? "" : "C:DOC\\we\\ird.txt (1)\n");
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, {"KOTOSAGU_PATHS="}, {"KOTOSAGU_PATHS=DOS"}}) {
    RunResult result = RunIn(dir.path(), {"abc", "c:doc"}, env);
    EXPECT_EQ(result.out, testing::HostText(dos));
    EXPECT_EQ(result.status, 0);
  }
  for (const char* value : {"unix", "hosts", "posix"}) {
    RunResult result =
        RunIn(dir.path(), {"abc", "c:doc"}, {std::string("KOTOSAGU_PATHS=") + value});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, testing::HostText(std::string("kotosagu: KOTOSAGU_PATHS is \"") + value +
                                            "\"; it must be dos or host\n"));
    EXPECT_EQ(result.status, 2);
  }
}

// `dos`, the output of a search of the drive entry "c:t" in the DOS form,
// as the host form prints it: "C:T" as the entry was written, and on POSIX
// every separator a "/" (the tree's names hold no backslash).
std::string AsHostPaths(const std::string& dos) {
  const bool windows = testing::UnderTest().windows;
  const std::string from = std::string(1, testing::UnderTest().drive) + ":T";
  const std::string to = windows ? std::string(1, testing::UnderTest().drive) + ":t" : "t";
  // Built afresh, not replaced in place: the outputs run to megabytes.
  std::string host;
  host.reserve(dos.size());
  size_t from_at = 0;
  for (size_t at = dos.find(from); at != std::string::npos; at = dos.find(from, from_at)) {
    host.append(dos, from_at, at - from_at);
    host += to;
    from_at = at + from.size();
  }
  host.append(dos, from_at, std::string::npos);
  if (!windows) std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

TEST(HostPathsTest, GeneratedTreesGiveTheDosLinesAsHostPaths) {
  const bool windows = testing::UnderTest().windows;
  for (std::uint32_t seed = 11; seed <= (windows ? 11u : 13u); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir(testing::MemoryTempBase());
    testing::TreeMaker(seed).Make(dir, false);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"abc", "c:t"}, {"a", "/+*.txt;*.log", "c:t", "c:t\\MISSING"}}) {
      RunResult dos = RunIn(dir.path(), args, {"KOTOSAGU_THREADS=1"});
      ASSERT_NE(dos.out, "");
      for (const char* threads : {"1", "7"}) {
        RunResult host = RunIn(dir.path(), args,
                               {"KOTOSAGU_PATHS=host", std::string("KOTOSAGU_THREADS=") + threads});
        EXPECT_TRUE(testing::SameOutput(host.out, AsHostPaths(dos.out))) << threads << " threads";
        EXPECT_EQ(testing::Escape(host.err), testing::Escape(AsHostPaths(dos.err)))
            << threads << " threads";
        EXPECT_EQ(host.status, dos.status) << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace kotosagu
