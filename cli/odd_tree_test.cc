// End to end over trees that try to hang, crash or fool the program:
// entries that are not regular files, trees deeper and wider than the
// host's limits, names of every length and byte, huge files, entries that
// change under the walk, and memory running out while such a tree is
// walked. Every run has a watchdog. They run against the Windows build
// under Wine too, with the Windows host's expectations where it differs;
// what needs the POSIX host ends the case with KOTOSAGU_POSIX_ONLY.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/escape.h"
#include "testing/expect_run.h"
#include "testing/match_lines.h"
#include "testing/program_under_test.h"
#include "testing/same_output.h"
#include "testing/sjis.h"
#include "testing/socket_file.h"
#include "testing/temp_dir.h"

namespace kotosagu {
namespace {

using testing::Escape;
using testing::ExpectRun;
using testing::Lines;
using testing::MatchLines;
using testing::RunKotosagu;
using testing::RunOptions;
using testing::RunResult;
using testing::SameOutput;
using testing::Sjis;
using testing::TempDir;

// Writes `content` to `name` in the directory open as `dir`.
void WriteAt(int dir, const std::string& name, const std::string& content) {
  int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << Escape(name) << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
}

// Makes `depth` folders named `level`, each inside the one before, in the
// new folder `top` of `dir`, one open folder at a time so that no path
// length bounds it; then writes `content` to `file` at the bottom. Returns
// the file's path below `top` ("\level\...\file"), or "" after
// failing the test.
std::string MakeChain(const TempDir& dir, const std::string& top, const std::string& level,
                      int depth, const std::string& file, const std::string& content) {
  int fd = open(dir.MakeDir(top).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string below;
  for (int made = 0; made < depth; ++made) {
    int child = fd < 0 || mkdirat(fd, level.c_str(), 0755) != 0
                    ? -1
                    : openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    fd = child;
    if (fd < 0) {
      ADD_FAILURE() << "cannot make level " << made << " of " << top << ": "
                    << std::strerror(errno);
      return "";
    }
    below += "\\" + level;
  }
  WriteAt(fd, file, content);
  close(fd);
  return below + "\\" + file;
}

TEST(HostileTreeTest, ReportsOnlyRegularFilesAmongOddEntries) {
  TempDir dir;
  dir.Write("odd/real", "abc");
  dir.Write("odd/sub/inner", "abc");
  const std::string odd = dir.path() + "/odd/";
  ASSERT_EQ(mkfifo((odd + "fifo").c_str(), 0644), 0);
  ASSERT_TRUE(testing::MakeSocketFile(odd + "sock"));
  const char* links[][2] = {{"loop", "loop"},   {"ping", "pong"},       {"pong", "ping"},
                            {"self", "."},      {"up", ".."},           {"zero", "/dev/zero"},
                            {"sublink", "sub"}, {"dangling", "nothing"}};
  for (const auto& link : links) ASSERT_EQ(symlink(link[1], (odd + link[0]).c_str()), 0);
  // Devices that never end (zero, urandom), one that blocks a reader
  // (a terminal) and a block device, where the host lets us make them.
  bool devices = mknod((odd + "chr-zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 &&
                 mknod((odd + "chr-urandom").c_str(), S_IFCHR | 0666, makedev(1, 9)) == 0 &&
                 mknod((odd + "chr-tty").c_str(), S_IFCHR | 0666, makedev(5, 0)) == 0 &&
                 mknod((odd + "blk-loop").c_str(), S_IFBLK | 0666, makedev(7, 0)) == 0;
  if (!devices) std::printf("note: mknod not permitted, device nodes left out\n");

  // As drive entries, the FIFO and the link to a device name no directory:
  // each is said, and the run fails; a link to a directory is followed
  // there, as links in a drive entry are.
  const std::vector<std::string> args = {"abc",         "c:odd",           "c:odd\\fifo",
                                         "c:odd\\zero", "c:odd\\chr-zero", "c:odd\\loop",
                                         "c:odd\\self"};
  const std::string out =
      "C:ODD\\real (1)\nC:ODD\\sub\\inner (1)\n"
      "C:ODD\\SELF\\real (1)\nC:ODD\\SELF\\sub\\inner (1)\n";
  std::string err =
      "kotosagu: C:ODD\\FIFO: not a directory\nkotosagu: C:ODD\\ZERO: not a directory\n";
  err += devices ? "kotosagu: C:ODD\\CHR-ZERO: not a directory\n"
                 : "kotosagu: C:ODD\\CHR-ZERO: no such directory\n";
  err += "kotosagu: C:ODD\\LOOP: too many levels of symbolic links\n";
  ExpectRun(dir.path(), args, out, err, 2);

  KOTOSAGU_POSIX_ONLY("links to files, which Wine lists as the files they name");
  ASSERT_EQ(symlink("real", (odd + "reallink").c_str()), 0);
  ExpectRun(dir.path(), args, out, err, 2);
}

// Between the listing of a directory and the opening of its entries, and
// while a file is read, the tree changes: the run is held at a known point
// (inside the first file, waiting on a full output pipe) while the test
// changes everything after it. Each entry ends as what it is when the walk
// gets to it.
TEST(HostileTreeTest, EntriesChangedBetweenListingAndOpening) {
  // With `links`, a folder also turns into a link, and on POSIX a file as
  // well (Wine opens a file's link made after the listing as the file it
  // names, which is harmless: a link to a file cannot make the walk loop).
  auto race = [](bool links) {
    SCOPED_TRACE(links ? "with links" : "without links");
    const bool file_link = links && !testing::UnderTest().windows;
    TempDir dir;
    // a/big: 20,000 match lines, far more output than the pipe holds, then
    // 4 MiB without a line end and a match at its very end, which the
    // truncation while it is read takes away.
    constexpr int kBigLines = 20000;
    dir.Write("race/a/big", Lines(kBigLines) + std::string(4 << 20, 'x') + "abc");
    dir.Write("race/a/later", "abc");
    dir.Write("race/a/sub/c", "abc");
    dir.Write("race/b-fifo", "abc");
    dir.Write("race/c-truncated", "abc\nabc\nabc\n");
    dir.Write("race/d-dir/e", "abc");
    dir.Write("race/e-removed", "abc");
    dir.Write("race/f-now-a-dir", "abc");
    if (file_link) dir.Write("race/g-now-a-link", "abc");
    if (links) dir.Write("race/h-dir-now-a-link/e", "abc");
    dir.Write("race/i-dir-now-a-fifo/e", "abc");
    dir.Write("race/k-grown", "abc\n");
    dir.Write("race/z-kept", "abc");
    const std::string race = dir.path() + "/race/";

    bool changed = false;
    RunOptions options;
    // The tree changes when the first line comes out: the walk stands in
    // a/big then only when it scans for itself, on one thread; with workers
    // it is ahead of the output by a window of files.
    options.env = {"KOTOSAGU_THREADS=1"};
    options.on_output = [&](const std::string&) {
      if (changed) return true;
      changed = true;
      // The walk is inside a/big: take away its directory, big included,
      // and cut big to 1 MiB through a descriptor kept from before.
      int big = open((race + "a/big").c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_TRUE(testing::RemoveTree(race + "a"));
      EXPECT_EQ(ftruncate(big, 1 << 20), 0);
      close(big);
      EXPECT_EQ(mkfifo((race + "new-fifo").c_str(), 0644), 0);
      EXPECT_EQ(rename((race + "new-fifo").c_str(), (race + "b-fifo").c_str()), 0);
      EXPECT_EQ(truncate((race + "c-truncated").c_str(), 4), 0);  // the first line stays
      EXPECT_TRUE(testing::RemoveTree(race + "d-dir"));
      EXPECT_EQ(unlink((race + "e-removed").c_str()), 0);
      EXPECT_EQ(unlink((race + "f-now-a-dir").c_str()), 0);
      dir.Write("race/f-now-a-dir/inside", "abc");
      if (file_link) {
        EXPECT_EQ(unlink((race + "g-now-a-link").c_str()), 0);
        EXPECT_EQ(symlink("z-kept", (race + "g-now-a-link").c_str()), 0);
      }
      if (links) {
        EXPECT_TRUE(testing::RemoveTree(race + "h-dir-now-a-link"));
        EXPECT_EQ(symlink(".", (race + "h-dir-now-a-link").c_str()), 0);
      }
      EXPECT_TRUE(testing::RemoveTree(race + "i-dir-now-a-fifo"));
      EXPECT_EQ(mkfifo((race + "i-dir-now-a-fifo").c_str(), 0644), 0);
      dir.Write("race/j-new", "abc");  // not listed: never reported
      dir.Write("race/k-grown", "abc\nabc\n");
      return true;
    };
    ExpectRun(dir.path(), {"abc", "c:race"},
              MatchLines("C:RACE\\a\\big", kBigLines) +
                  "C:RACE\\c-truncated (1)\nC:RACE\\k-grown (1)\nC:RACE\\k-grown (2)\n"
                  "C:RACE\\z-kept (1)\n",
              0, options);
    EXPECT_TRUE(changed);
  };
  race(false);
  race(true);
}

TEST(HostileTreeTest, WalksDeepTreesUnderLowOpenFileLimits) {
  // deep/d/d/.../d, 10,000 levels: a path of 20,000 bytes, far past the
  // host's path length, and ten times more levels than the open-file limit
  // the run gets: the usual default, a handful, and two descriptors free
  // beside the standard streams, a directory and a file. a.txt and z.txt sit
  // beside the first d, end.txt at the bottom, with its match on line 2.
  // Under Wine every path becomes a Unix path, which Linux bounds at 4,096
  // bytes, and a call takes time in proportion to the square of its path's
  // levels (Wine looks at every folder above it): there 160 levels of
  // 20-byte names, a path of some 3,400 characters, still far past the 260
  // of a path without the \\?\ prefix. Wine itself holds some ten
  // descriptors before the program starts.
  const bool windows = testing::UnderTest().windows;
  const int depth = windows ? 160 : 10000;
  const std::string level = windows ? std::string(20, 'd') : "d";
  TempDir dir(testing::MemoryTempBase());
  dir.Write("deep/a.txt", "abc");
  dir.Write("deep/z.txt", "abc");
  const std::string end = MakeChain(dir, "deep", level, depth, "end.txt", "x\nabc");
  ASSERT_NE(end, "");

  std::vector<rlim_t> limits = {1024, windows ? rlim_t{16} : rlim_t{8}};
  if (!windows) limits.push_back(5);
  for (rlim_t limit : limits) {
    SCOPED_TRACE("open-file limit " + std::to_string(limit));
    RunOptions options;
    options.limits = {{RLIMIT_NOFILE, limit}};
    ExpectRun(dir.path(), {"abc", "c:deep"},
              "C:DEEP\\a.txt (1)\nC:DEEP" + end + " (2)\nC:DEEP\\z.txt (1)\n", 0, options);
  }
}

TEST(HostileTreeTest, TakesAHostPathLongerThanTheHostTakesWhole) {
  // deep/ then 20 levels of 255-byte names, "end" at the bottom: paths of
  // some 5,000 bytes, which the host refuses whole. As a host path each must
  // mean what the host would mean by it: from the root or the working
  // directory, "." and ".." where the path has reached, links followed
  // (jump/.. is the parent of where jump leads, deep/L, not the working
  // directory), a trailing slash; and printed as written.
  KOTOSAGU_POSIX_ONLY("Wine bounds every path at 4,096 bytes");
  TempDir dir(testing::MemoryTempBase());
  const std::string level(255, 'd');
  ASSERT_NE(MakeChain(dir, "deep", level, 20, "end", "abc"), "");
  auto levels = [&](int count) {
    std::string path;
    for (int k = 0; k < count; ++k) path += "/" + level;
    return path;
  };
  ASSERT_EQ(symlink(("deep" + levels(2)).c_str(), (dir.path() + "/jump").c_str()), 0);
  const std::string bottom = "deep" + levels(20);
  const struct {
    std::string entry;
    std::string out;  // the bottom's file, after the entry
    std::string err;  // the reason, after the entry
  } cases[] = {
      {dir.path() + "/" + bottom, "/end (1)\n", ""},
      {dir.path() + "/" + bottom + "/", "end (1)\n", ""},
      {bottom, "/end (1)\n", ""},
      {"./deep" + levels(1) + "/." + levels(1) + "/.." + levels(19), "/end (1)\n", ""},
      {"jump/.." + levels(19), "/end (1)\n", ""},
      {"deep" + levels(19) + "/nothing", "", ": no such directory\n"},
      {bottom + "/end/", "", ": not a directory\n"},
  };
  for (const auto& c : cases) {
    ASSERT_GE(c.entry.size(), size_t{PATH_MAX});
    SCOPED_TRACE(c.entry.substr(0, 12) + "..." + c.entry.substr(c.entry.size() - 12));
    RunOptions options;
    options.cwd = dir.path();
    options.env = {"KOTOSAGU_PATHS=host"};
    RunResult result = RunKotosagu({"abc", c.entry}, options);
    EXPECT_EQ(result.out, c.out.empty() ? "" : c.entry + c.out);
    EXPECT_EQ(result.err, c.err.empty() ? "" : "kotosagu: " + c.entry + c.err);
    EXPECT_EQ(result.status, c.out.empty() ? 2 : 0);
  }
}

TEST(HostileTreeTest, ADriveEntryThatRunsOutOfDescriptorsSaysSo) {
  // "c:doc" is stored as DOC, which the walk finds as doc by listing the
  // working directory while it holds it: two descriptors at once, as many
  // as the search needs once it is found. With one free, the entry cannot
  // be looked up, and the message says why instead of calling it missing.
  // The host path "." is opened with one, and then what needs two is said,
  // entry by entry. The same on any number of threads.
  KOTOSAGU_POSIX_ONLY("descriptor numbers: Wine holds some of its own");
  TempDir dir;
  dir.Write("doc/a.txt", "abc");
  dir.Write("b.txt", "abc");
  const struct {
    rlim_t limit;
    const char* entry;  // a host path where it has no drive letter
    const char* out;
    const char* err;
    int status;
  } cases[] = {
      {4, "c:doc", "", "kotosagu: C:DOC: too many open files\n", 2},
      {5, "c:doc", "C:DOC\\a.txt (1)\n", "", 0},
      {4, ".", "", "kotosagu: ./b.txt: too many open files\nkotosagu: ./doc: too many open files\n",
       1},
      {5, ".", "./b.txt (1)\n./doc/a.txt (1)\n", "", 0},
  };
  for (const auto& c : cases) {
    for (const char* threads : {"1", "15"}) {
      SCOPED_TRACE(std::string(c.entry) + ", open-file limit " + std::to_string(c.limit) + ", " +
                   threads + " threads");
      RunOptions options;
      options.limits = {{RLIMIT_NOFILE, c.limit}};
      options.env = {std::string("KOTOSAGU_THREADS=") + threads};
      if (c.entry[0] == '.') options.env.push_back("KOTOSAGU_PATHS=host");
      ExpectRun(dir.path(), {"abc", c.entry}, c.out, c.err, c.status, options);
    }
  }
}

TEST(HostileTreeTest, NamesOfEveryLengthAndByteArePrintedAsTheyAre) {
  const bool windows = testing::UnderTest().windows;
  struct Entry {
    Entry(std::string name, bool directory = false, std::string printed = "", int line = 1)
        : name(std::move(name)), directory(directory), printed(std::move(printed)), line(line) {}
    std::string name;     // as the test makes it
    bool directory;       // holds one file, "in"
    std::string printed;  // as the program prints it, when not `name`
    int line;             // of the match
  };
  // Makes `entries` in a tree of their own and checks that the run prints
  // each, in byte order of the printed names.
  auto expect_printed = [&](const std::vector<Entry>& entries) {
    TempDir dir;
    std::vector<const Entry*> sorted;
    for (const Entry& e : entries) {
      dir.Write("n/" + e.name + (e.directory ? "/in" : ""), std::string(e.line - 1, '\n') + "abc");
      sorted.push_back(&e);
    }
    auto printed = [](const Entry* e) { return e->printed.empty() ? e->name : e->printed; };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Entry* a, const Entry* b) { return printed(a) < printed(b); });
    std::string expected;
    for (const Entry* e : sorted) {
      expected += "C:N\\" + printed(e) + (e->directory ? "\\in" : "") + " (" +
                  std::to_string(e->line) + ")\n";
    }
    // Wine reads the disk's names as UTF-8 only in a UTF-8 locale.
    RunOptions options;
    if (windows) options.env = {"LC_ALL=C.UTF-8"};
    ExpectRun(dir.path(), {"abc", "c:n"}, expected, 0, options);
  };
  // A Japanese name as the host holds it: on POSIX its Shift-JIS bytes;
  // under Wine its UTF-8, which Wine reads as Unicode. Either way the
  // program prints it as Shift-JIS.
  auto japanese = [&](const std::string& utf8, bool directory = false) {
    return Entry{windows ? utf8 : Sjis(utf8), directory, Sjis(utf8)};
  };
  // 255 bytes on the disk: 127 あ and an x in Shift-JIS, or 85 あ in UTF-8.
  std::string a_255;
  for (int i = 0; i < (windows ? 85 : 127); ++i) a_255 += "あ";
  if (!windows) a_255 += "x";
  expect_printed({
      {std::string(255, 'n')},        // the longest name the host takes
      {std::string(255, 'm'), true},  // and a directory of it
      japanese(a_255),                //
      japanese("ソ表", true),         // second bytes 0x5C, the backslash's byte
      japanese("予定 表.txt"),        // and a space
      {"%s%n%s"},                     // a name is no format
      {"a; ,b"},                      // list characters
      // Hangul, which code page 932 lacks: on Windows both names print as
      // "??", and each file is still read by its own name, in the order of
      // the names' Unicode.
      {"한국", false, windows ? "??" : ""},
      {"한글", false, windows ? "??" : "", 2},
  });

  KOTOSAGU_POSIX_ONLY("names that Wine mangles: not UTF-8, or holding \\ * ? or control bytes");
  expect_printed({
      {"\xFF\xFE"},      // bytes valid in no encoding
      {"\x80"},          //
      {"\xC0\xAF"},      // an overlong UTF-8 "/"
      {"lead\x81"},      // a lone Shift-JIS lead byte at the end
      {"\x01\x1B[2J"},   // control bytes
      {"line\nbreak"},   //
      {"a\\b"},          // backslashes inside names
      {"\\"},            //
      {"back\\", true},  //
      {"*?; ,"},         // wildcard and list characters
  });
}

TEST(HostileTreeTest, ASparseFileOfFourGibibytes) {
  // A match on line 1, then 4 GiB of NUL bytes with a match at the very
  // end: the first NUL judges the file binary, so the last match is line 0.
  TempDir dir(testing::MemoryTempBase());  // where holes cost nothing to read
  std::string path = dir.Write("s/sparse", "abc\n");
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  constexpr off_t kSize = off_t{4} << 30;
  ASSERT_EQ(pwrite(fd, "abc", 3, kSize - 3), 3);
  close(fd);
  ExpectRun(dir.path(), {"abc", "c:s"}, "C:S\\sparse (1)\nC:S\\sparse (0)\n", 0);
}

TEST(HostileTreeTest, HolesOfASparseFileReadAsTheirZeros) {
  // A hole counts as the zeros it holds: a match may run across it (zeros
  // end no match), its first zero after a lead byte is that byte's second
  // byte, and the next judges the file binary. Each sparse file must give
  // what the same bytes written out give, and a hole of a tebibyte what a
  // hole of two zeros gives, in no time.
  TempDir dir;  // on a disk, where holes are not worth reading
  struct Case {
    std::string before, after, search;
  };
  const std::vector<Case> cases = {
      {"x\nab", "c\n", "abc"},      // runs across the hole, reported on line 0
      {"x\nab\x88", "ab\n", "ab"},  // 0x88 takes the first zero
      {"", "abc", "abc"},           // a hole first
      {"abc", "", "abc"},           // a hole to the end
      {"ab\x88", "ab\n", ""},       // the empty pattern: the lead byte and a zero are a unit
  };
  // A lone lead byte at the end never completes. (An argument on Windows is
  // Unicode, which has no lone lead byte.)
  const Case lone_lead = {"a\x88", "\x88\n", "a\x88"};
  // Runs the search over the one file `name`, holding `before`, a hole (or
  // as many zeros written out) and `after`, and gives its output without
  // the folder.
  auto search = [&](const Case& c, const std::string& name, off_t hole, bool sparse) {
    std::string zeros = sparse ? std::string() : std::string(static_cast<size_t>(hole), '\0');
    std::string path = dir.Write(name + "/f", c.before + zeros);
    if (sparse) {
      int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_GE(fd, 0);
      off_t at = static_cast<off_t>(c.before.size()) + hole;
      if (c.after.empty()) {
        EXPECT_EQ(ftruncate(fd, at), 0);
      } else {
        EXPECT_EQ(pwrite(fd, c.after.data(), c.after.size(), at),
                  static_cast<ssize_t>(c.after.size()));
      }
      close(fd);
    } else {
      dir.Write(name + "/f", c.before + zeros + c.after);
    }
    RunOptions options;
    options.cwd = dir.path();
    RunResult result = RunKotosagu(testing::HostArgs({c.search, "/*", "c:" + name}), options);
    EXPECT_EQ(result.err, "");
    unlink(path.c_str());
    std::string out = result.out;
    std::string prefix = name;
    for (char& ch : prefix) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    prefix = testing::HostText("C:" + prefix);
    for (size_t at; (at = out.find(prefix)) != std::string::npos;)
      out.replace(at, prefix.size(), "F");
    return out;
  };
  auto as_written = [&](const Case& c, const std::string& id) {
    for (off_t hole : {off_t{1}, off_t{2}}) {
      EXPECT_EQ(Escape(search(c, "s" + id, hole, true)), Escape(search(c, "p" + id, hole, false)))
          << "case " << id << ", hole of " << hole;
    }
  };
  for (size_t i = 0; i < cases.size(); ++i) as_written(cases[i], std::to_string(i));

  KOTOSAGU_POSIX_ONLY("holes are read as zeros here, and no argument has a lone lead byte");
  as_written(lone_lead, "l");
  std::vector<Case> all = cases;
  all.push_back(lone_lead);
  for (size_t i = 0; i < all.size(); ++i) {
    std::string id = std::to_string(i);
    EXPECT_EQ(Escape(search(all[i], "t" + id, off_t{1} << 40, true)),
              Escape(search(all[i], "p" + id, 2, false)))
        << "case " << id << ", a hole of a tebibyte";
  }
}

TEST(HostileTreeTest, AFileThatIsOneLineOfAHundredMebibytes) {
  // No line end anywhere. A match straddles 256 KiB and another 1 MiB, the
  // boundaries of any read size that is a power of two up to there, and
  // one ends 10 bytes before the end: all on line 1.
  constexpr size_t kSize = size_t{100} << 20;
  std::string chunk(1 << 20, 'x');
  TempDir dir;
  std::string path = dir.Write("l/line", "");
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (size_t at = 0; at < kSize; at += chunk.size()) {
    ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  }
  for (off_t at : {off_t{256 << 10} - 2, off_t{1 << 20} - 1, off_t{kSize} - 13}) {
    ASSERT_EQ(pwrite(fd, "abc", 3, at), 3);
  }
  close(fd);
  ExpectRun(dir.path(), {"abc", "c:l"}, "C:L\\line (1)\nC:L\\line (1)\nC:L\\line (1)\n", 0);
}

TEST(HostileTreeTest, PassesOverWhatItMayNotRead) {
  // Root reads everything, so then the run is made as nobody.
  TempDir dir;
  RunOptions options;
  if (geteuid() == 0) {
    KOTOSAGU_POSIX_ONLY("running as another user: Wine runs only as its prefix's owner");
    options.as_user = true;
    options.uid = 65534;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  }
  dir.Write("locked/open", "abc");
  chmod(dir.Write("locked/secret", "abc").c_str(), 0);
  chmod(dir.Write("locked/write-only", "abc").c_str(), 0200);
  struct {
    const char* name;
    mode_t mode;
  } const directories[] = {
      {"shut", 0},           // neither listed nor entered
      {"list-only", 0444},   // listed, but nothing in it can be opened
      {"enter-only", 0111},  // its entries can be opened, but not listed
  };
  for (const auto& d : directories) {
    dir.Write(std::string("locked/") + d.name + "/inner", "abc");
    dir.Write(std::string("locked/") + d.name + "/sub/inner", "abc");
    ASSERT_EQ(chmod((dir.path() + "/locked/" + d.name).c_str(), d.mode), 0);
  }
  // Each is passed over, and said, in the order of the walk; the status
  // stays the search's.
  ExpectRun(dir.path(), {"abc", "c:locked"}, "C:LOCKED\\open (1)\n",
            "kotosagu: C:LOCKED\\enter-only: permission denied\n"
            "kotosagu: C:LOCKED\\list-only\\inner: permission denied\n"
            "kotosagu: C:LOCKED\\list-only\\sub: permission denied\n"
            "kotosagu: C:LOCKED\\secret: permission denied\n"
            "kotosagu: C:LOCKED\\shut: permission denied\n"
            "kotosagu: C:LOCKED\\write-only: permission denied\n",
            0, options);
}

// Runs kotosagu in `cwd` with its address space limited to `limit` bytes.
RunResult RunInAddressSpace(const std::string& cwd, rlim_t limit,
                            const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = cwd;
  options.limits = {{RLIMIT_AS, limit}};
  return RunKotosagu(args, options);
}

TEST(HostileTreeTest, ReadsAFileWhoseSizeLiesToItsEnd) {
  // The files under /proc say they hold nothing, and give their text some
  // 4 KiB a read. The program's own map of its memory, with a stack for
  // each of its many threads, runs past that, with the main stack's line
  // near its end.
  KOTOSAGU_POSIX_ONLY("the /proc file system");
  RunOptions options;
  options.env = {"KOTOSAGU_THREADS=16"};
  RunResult result = testing::RunKotosagu({"[stack]", "/+maps", "c:/proc/self"}, options);
  EXPECT_EQ(result.out.substr(0, result.out.find(' ')), "C:/PROC/SELF\\maps") << result.out;
  EXPECT_EQ(result.status, 0);
}

TEST(HostileTreeTest, ADriveEntryPassesThroughOnlyDirectories) {
  // Its components are looked up whatever their case: among the names
  // equal to one, the exact name when it is a directory, else the first
  // directory in byte order, never a file.
  // (The entries are stored in upper case, so NOTES and DOCS are the exact
  // names here.) Windows has no names that differ by case alone.
  KOTOSAGU_POSIX_ONLY("names that differ only in case");
  TempDir dir;
  dir.Write("NOTES", "abc");
  dir.Write("notes/a.txt", "abc");
  dir.Write("DOCS", "abc");
  dir.Write("docs/c.txt", "abc");
  dir.Write("Docs/b.txt", "abc");
  dir.Write("KEEP/d.txt", "abc");
  dir.Write("keep/e.txt", "abc");
  ExpectRun(dir.path(), {"abc", "c:notes", "c:docs", "c:keep"},
            "C:NOTES\\a.txt (1)\nC:DOCS\\b.txt (1)\nC:KEEP\\d.txt (1)\n", 0);
}

TEST(HostileTreeTest, ADriveEntryPassesThroughWhatMayBeSearchedButNotListed) {
  // From inside outer/inner, where outer may be searched but not listed
  // (mode 711), c:..\.. names the top, which may be listed: only the
  // directories listed need to be readable. outer itself is then said.
  KOTOSAGU_POSIX_ONLY("running as another user: Wine runs only as its prefix's owner");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  dir.Write("top/a.txt", "abc");
  dir.Write("top/outer/inner/b.txt", "abc");
  ASSERT_EQ(chmod((dir.path() + "/top/outer").c_str(), 0711), 0);
  RunOptions options;
  options.as_user = true;
  options.uid = 65534;
  ExpectRun(dir.path() + "/top/outer/inner", {"abc", "c:..\\.."}, "C:..\\..\\a.txt (1)\n",
            "kotosagu: C:..\\..\\outer: permission denied\n", 0, options);
  // Names below it are found in the case they are mostly typed in, since it
  // cannot be listed for the others; a name not found so is said to be out
  // of reach, not missing.
  dir.Write("top/outer/Mixed/c.txt", "abc");
  ExpectRun(dir.path() + "/top", {"abc", "c:outer\\inner", "c:outer\\mixed"},
            "C:OUTER\\INNER\\b.txt (1)\n", "kotosagu: C:OUTER\\MIXED: permission denied\n", 2,
            options);
}

// The least address space, to 64 KiB, in which kotosagu runs `args` in
// `cwd` to a successful end.
rlim_t LeastAddressSpace(const std::string& cwd, const std::vector<std::string>& args) {
  rlim_t low = 0, high = rlim_t{1} << 30;  // fails at low, works at high
  EXPECT_EQ(RunInAddressSpace(cwd, high, args).status, 0);
  while (high - low > (64 << 10)) {
    rlim_t middle = low + (high - low) / 2;
    (RunInAddressSpace(cwd, middle, args).status == 0 ? high : low) = middle;
  }
  return high;
}

TEST(HostileTreeTest, NeverLosesResultsSilentlyWhenMemoryRunsOut) {
  KOTOSAGU_POSIX_ONLY("address-space limits: Wine needs more than any limit here leaves");
  if (testing::UnderShadowSanitizer()) {
    GTEST_SKIP() << "the sanitizer needs more address space than any limit here leaves";
  }
  // 1,000 levels of 255-byte names, between two small trees. At every
  // limit from the least that walks a small tree upwards, the run either
  // ends as it does without a limit, or says memory ran out after writing
  // a part of that output, never less output without a word.
  TempDir dir(testing::MemoryTempBase());
  dir.Write("small/f", "abc");
  const std::string end = MakeChain(dir, "deep", std::string(255, 'd'), 1000, "end", "abc");
  ASSERT_NE(end, "");
  const std::vector<std::string> args = {"abc", "c:small", "c:deep", "c:small"};
  const std::string whole = "C:SMALL\\f (1)\nC:DEEP" + end + " (1)\nC:SMALL\\f (1)\n";
  ExpectRun(dir.path(), args, whole, 0);

  rlim_t least = LeastAddressSpace(dir.path(), {"abc", "c:small"});
  int ran_out = 0, ended = 0;
  for (rlim_t limit = least; limit < least + (6 << 20); limit += 64 << 10) {
    RunResult result = RunInAddressSpace(dir.path(), limit, args);
    SCOPED_TRACE("address space " + std::to_string(limit >> 10) + " KiB");
    if (result.status == 0) {
      ++ended;
      EXPECT_TRUE(SameOutput(result.out, whole));
      EXPECT_EQ(result.err, "");
    } else {
      ++ran_out;
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, "kotosagu: out of memory\n");
      EXPECT_EQ(whole.compare(0, result.out.size(), result.out), 0) << Escape(result.out);
      EXPECT_TRUE(result.out.empty() || result.out.back() == '\n');
    }
  }
  // The limits tried reach from too little to enough.
  EXPECT_GT(ran_out, 0);
  EXPECT_GT(ended, 0);
}

// A directory of 100,000 files (hard links to a few files holding a match,
// so that the tree costs no data), built once for the tests below. Names
// are numbers in decimal with a tail, so that byte order is not the order
// of the numbers. Under Wine, where opening a file takes about a
// millisecond, 5,000: a listing still many times the host's listing
// buffer.
class WideDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const int files = testing::UnderTest().windows ? 5000 : 100000;
    tmp_ = new TempDir(testing::MemoryTempBase());
    tmp_->Write("small/f", "abc");
    int wide = open(tmp_->MakeDir("wide").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int root = open(tmp_->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> names;
    for (int source = 0; source < 4; ++source) {
      WriteAt(root, "source" + std::to_string(source), "abc");
    }
    for (int i = 0; i < files; ++i) {
      std::string name = std::to_string(i) + "-" + std::string(32, 'w');
      std::string source = "source" + std::to_string(i % 4);
      if (linkat(root, source.c_str(), wide, name.c_str(), 0) != 0) {
        ADD_FAILURE() << "link " << name << ": " << std::strerror(errno);
        break;
      }
      names.push_back(std::move(name));
    }
    close(root);
    close(wide);
    std::sort(names.begin(), names.end());
    expected_ = new std::string;
    for (const std::string& name : names) *expected_ += "C:WIDE\\" + name + " (1)\n";
  }

  static void TearDownTestSuite() {
    delete tmp_;
    delete expected_;
    tmp_ = nullptr;
    expected_ = nullptr;
  }

  static TempDir* tmp_;
  static std::string* expected_;
};

TempDir* WideDirectoryTest::tmp_ = nullptr;
std::string* WideDirectoryTest::expected_ = nullptr;

TEST_F(WideDirectoryTest, ReportsEveryFileInByteOrder) {
  ExpectRun(tmp_->path(), {"abc", "c:wide"}, *expected_, 0);
}

TEST_F(WideDirectoryTest, RunsOutOfMemoryWithAMessage) {
  KOTOSAGU_POSIX_ONLY("address-space limits: Wine needs more than any limit here leaves");
  if (testing::UnderShadowSanitizer()) {
    GTEST_SKIP() << "the sanitizer needs more address space than any limit here leaves";
  }
  // A few mebibytes more than the least address space that walks the
  // small tree let the program start and walk that again, but not list the
  // wide directory, which needs some 15 MiB.
  rlim_t least = LeastAddressSpace(tmp_->path(), {"abc", "c:small"});
  RunResult result =
      RunInAddressSpace(tmp_->path(), least + (4 << 20), {"abc", "c:small", "c:wide", "c:small"});
  // What was found before memory ran out is written, and nothing after.
  EXPECT_EQ(result.status, 2) << "with " << (least >> 10) << " KiB + 4 MiB";
  EXPECT_EQ(Escape(result.out), Escape("C:SMALL\\f (1)\n"));
  EXPECT_EQ(result.err, "kotosagu: out of memory\n");
}

}  // namespace
}  // namespace kotosagu
