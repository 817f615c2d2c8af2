// The directory walk over real trees, recorded hook by hook.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "testing/recording_walker.h"
#include "testing/socket_file.h"
#include "testing/subprocess.h"
#include "testing/temp_dir.h"
#include "walk/ascii_case.h"
#include "walk/host_file.h"
#include "walk/keyboard.h"
#include "walk/tree_walker.h"

namespace kotosagu {
namespace {

using testing::RecordingWalker;

// Runs `body` in a child process, which ends with the status `body` returns
// (or sooner, by its own _exit), and returns what the child wrote to the
// descriptor `body` is given. `status`, when given, gets the wait status.
std::string InChild(const std::function<int(int out)>& body, int* status = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return std::string();
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    _exit(body(fds[1]));
  }
  close(fds[1]);
  if (pid < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  std::string out;
  char buffer[4096];
  while (ssize_t n = read(fds[0], buffer, sizeof buffer)) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int wait_status = -1;
  if (pid > 0) waitpid(pid, &wait_status, 0);
  if (status != nullptr) *status = wait_status;
  return out;
}

// Leaves the process `free` descriptors to open, for good: every free one
// below the highest open is taken, and the open-file limit set just above
// that one, `free` more. For a child process.
void LeaveFreeDescriptors(int free) {
  int highest = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) highest = fd;
  }
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(highest) + 1;
  setrlimit(RLIMIT_NOFILE, &limit);
  while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
  }
  limit.rlim_cur += static_cast<rlim_t>(free);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Each test runs inside a fresh temporary directory, so that drive entries
// such as "z:tree" name its folders, with standard input on /dev/null so
// that no terminal is touched and no key arrives unasked.
class DirectoryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
    stdin_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
  }

  void TearDown() override {
    if (stdin_ >= 0) {
      dup2(stdin_, 0);
      close(stdin_);
    } else {
      close(0);
    }
    EXPECT_EQ(fchdir(cwd_), 0);
    close(cwd_);
  }

  // Walks `drives` with the patterns of `spec` (none when empty).
  std::string Walk(const std::string& drives, const std::string& spec = "*.txt",
                   RecordingWalker* walker = nullptr) {
    RecordingWalker local;
    if (walker == nullptr) walker = &local;
    if (!spec.empty()) {
      EXPECT_TRUE(walker->SetFileSpec(spec));
    }
    EXPECT_TRUE(walker->SetDrives(drives));
    Keyboard keyboard;
    walker->Run(keyboard);
    return walker->log;
  }

  // The tree most tests walk.
  void MakeTree() {
    tmp_.Write("tree/b.txt", "b");
    tmp_.Write("tree/A.TXT", "A");
    tmp_.Write("tree/.hidden", "");
    tmp_.Write("tree/.git/config", "");
    tmp_.Write("tree/z.dat", "");
    tmp_.Write("tree/a\\b", "");      // a backslash inside a name
    tmp_.Write("tree/\xFF\xFE", "");  // bytes valid in no encoding
    tmp_.MakeDir("tree/empty");
    tmp_.Write("tree/sub/c.txt", "c");
    tmp_.Write("tree/sub/deep/d.TXT", "d");
  }

  // Makes a chain w/d0/d1/.../d99 with a file z.txt, holding its level's
  // number, beside every directory, and walks it reading every file;
  // `change` runs once, after the first file read (the bottom z.txt).
  // `expected` gets the walk of the chain as it was made.
  std::string WalkChain(const std::function<void()>& change, std::string* expected) {
    std::string relative = "w";
    std::string display = "Z:W";
    std::string tail;
    for (int k = 0; k < 100; ++k) {
      relative += "/d" + std::to_string(k);
      display += "\\d" + std::to_string(k);
      tmp_.Write(relative + "/z.txt", std::to_string(k));
      *expected += "enter " + display + "\n";
      tail = "unlisted " + display + "\\z.txt = " + std::to_string(k) + "\n" + "leave " + display +
             "\n" + tail;
    }
    *expected += tail;
    RecordingWalker walker;
    walker.read_files = true;
    bool changed = false;
    walker.after_file = [&](const std::string&) {
      if (!changed) {
        changed = true;
        change();
      }
    };
    return Walk("z:w", "", &walker);
  }

  // The temporary directory as a drive entry: "z:" and the path with
  // backslashes.
  std::string AbsoluteEntry() const {
    std::string entry = "z:" + tmp_.path();
    for (char& c : entry) {
      if (c == '/') c = '\\';
    }
    return entry;
  }

  // In memory where the host has it: the deep tree is made and removed far
  // quicker there than on a disk.
  testing::TempDir tmp_{testing::MemoryTempBase()};
  int cwd_ = -1;
  int stdin_ = -1;
};

TEST_F(DirectoryWalkTest, ReportsEntriesInByteOrderWithSubtreesWhereTheyStand) {
  MakeTree();
  // ".git" is skipped for its leading dot; ".hidden" is a file and reported.
  EXPECT_EQ(Walk("z:tree"), R"(unlisted Z:TREE\.hidden
listed Z:TREE\A.TXT
unlisted Z:TREE\a\b
listed Z:TREE\b.txt
enter Z:TREE\empty
leave Z:TREE\empty
enter Z:TREE\sub
listed Z:TREE\sub\c.txt
enter Z:TREE\sub\deep
listed Z:TREE\sub\deep\d.TXT
leave Z:TREE\sub\deep
leave Z:TREE\sub
unlisted Z:TREE\z.dat
)"
                            "unlisted Z:TREE\\\xFF\xFE\n");
}

TEST_F(DirectoryWalkTest, WalksEveryDriveEntryOnItsOwn) {
  MakeTree();
  // An entry given twice is walked twice; one that names nothing or a file
  // yields only the report that it cannot be read; "." and ".." in an entry
  // are followed; "\" and "/" both separate, and doubled separators count
  // as one.
  EXPECT_EQ(Walk("z:tree\\sub\\deep z:nothing;z:tree\\b.txt,z:tree/sub/../sub\\\\deep;"
                 "z:.\\tree\\sub\\deep"),
            R"(listed Z:TREE\SUB\DEEP\d.TXT
unreadable drive entry Z:NOTHING ENOENT
unreadable drive entry Z:TREE\B.TXT ENOTDIR
listed Z:TREE/SUB/../SUB\\DEEP\d.TXT
listed Z:.\TREE\SUB\DEEP\d.TXT
)");
}

TEST_F(DirectoryWalkTest, FindsTheDriveEntryIgnoringCase) {
  tmp_.Write("ci/Doc/one.txt", "");
  tmp_.Write("ci/Doc/Sub/x.txt", "");
  tmp_.Write("ci/doc/two.txt", "");
  tmp_.Write("ci/ABC/three.txt", "");
  tmp_.Write("ci/Abc/four.txt", "");
  // "DOC" exists in two cases and not exactly: the first in byte order
  // ("Doc") is taken. "ABC" exists exactly. Names below the entry keep the
  // case the host reports, and the entry keeps its stored upper case.
  std::string absolute = AbsoluteEntry();
  UpperAscii(&absolute);
  EXPECT_EQ(Walk(AbsoluteEntry() + "\\ci\\doc;z:ci/abc"),
            "enter " + absolute + "\\CI\\DOC\\Sub\n" +              //
                "listed " + absolute + "\\CI\\DOC\\Sub\\x.txt\n" +  //
                "leave " + absolute + "\\CI\\DOC\\Sub\n" +          //
                "listed " + absolute + "\\CI\\DOC\\one.txt\n" +     //
                "listed Z:CI/ABC\\three.txt\n");
}

TEST_F(DirectoryWalkTest, PassesOverLinksFifosAndSockets) {
  tmp_.Write("odd/real.txt", "real");
  tmp_.Write("odd/sub/inner.txt", "inner");
  ASSERT_EQ(symlink("real.txt", "odd/link.txt"), 0);
  ASSERT_EQ(symlink("loop", "odd/loop"), 0);
  ASSERT_EQ(symlink("/dev/zero", "odd/zero"), 0);
  ASSERT_EQ(symlink("sub", "odd/sublink"), 0);
  ASSERT_EQ(symlink(".", "odd/self"), 0);
  ASSERT_EQ(mkfifo("odd/fifo", 0644), 0);
  ASSERT_TRUE(testing::MakeSocketFile("odd/sock"));

  // A drive entry itself may pass through a link.
  RecordingWalker walker;
  walker.read_files = true;
  EXPECT_EQ(Walk("z:odd;z:odd\\sublink", "*.txt", &walker), R"(listed Z:ODD\real.txt = real
enter Z:ODD\sub
listed Z:ODD\sub\inner.txt = inner
leave Z:ODD\sub
listed Z:ODD\SUBLINK\inner.txt = inner
)");
}

// A file is read to its end, not to the size it had when it was opened:
// bytes added before a read are read too. A read that comes short at or
// past that size met the end, and nothing is read after it.
TEST_F(DirectoryWalkTest, ReadsAFileToItsEndPastTheSizeItHadWhenOpened) {
  tmp_.Write("grows/a.txt", std::string(100, 'a'));
  class GrowingWalker : public TreeWalker {
   public:
    std::string read;
    std::uint64_t size = 0;
    void OnUnlistedFile(const FindRecord& entry, const std::string&) override {
      HostFile file;
      if (!file.Open(entry)) return;
      size = file.size();
      unsigned char buffer[4096];
      size_t n = file.Read(buffer, 60);  // a full read, short of the size
      read.append(reinterpret_cast<char*>(buffer), n);
      int fd = open("grows/a.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
      EXPECT_EQ(write(fd, "bbbbb", 5), 5);
      close(fd);
      bool added = false;
      while ((n = file.Read(buffer, sizeof buffer)) > 0) {
        read.append(reinterpret_cast<char*>(buffer), n);
        if (added) continue;
        added = true;
        // After the read that met the end: the file is done.
        fd = open("grows/a.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
        EXPECT_EQ(write(fd, "c", 1), 1);
        close(fd);
      }
    }
  };
  GrowingWalker walker;
  ASSERT_TRUE(walker.SetDrives("z:grows"));
  Keyboard keyboard;
  walker.Run(keyboard);
  EXPECT_EQ(walker.size, 100u);
  EXPECT_EQ(walker.read, std::string(100, 'a') + "bbbbb");
}

TEST_F(DirectoryWalkTest, PassesOverDeviceNodes) {
  tmp_.Write("dev/ok.txt", "ok");
  if (mknod("dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod("dev/zero", S_IFCHR | 0666, makedev(1, 5)) != 0 ||
      mknod("dev/block", S_IFBLK | 0666, makedev(7, 0)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  RecordingWalker walker;
  walker.read_files = true;
  EXPECT_EQ(Walk("z:dev", "", &walker), "unlisted Z:DEV\\ok.txt = ok\n");
}

TEST_F(DirectoryWalkTest, StaysOnTheFileSystemOfTheDriveEntry) {
  tmp_.Write("fs/x.txt", "");
  std::string mount_point = tmp_.MakeDir("fs/mnt");
  if (mount("kotosagu-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "mount: " << std::strerror(errno);
  }
  tmp_.Write("fs/mnt/inside.txt", "");
  // The mount is not entered from above, but a drive entry may name it.
  std::string log = Walk("z:fs;z:fs\\mnt");
  umount2(mount_point.c_str(), MNT_DETACH);
  EXPECT_EQ(log, "listed Z:FS\\x.txt\nlisted Z:FS\\MNT\\inside.txt\n");
}

TEST_F(DirectoryWalkTest, UnreadableDirectoriesYieldNothing) {
  tmp_.Write("locked/in/secret.txt", "");
  tmp_.Write("locked/open.txt", "");
  ASSERT_EQ(chmod("locked/in", 0), 0);
  // Root reads every directory, so then the walk runs as nobody in a child.
  std::string log;
  if (geteuid() != 0) {
    log = Walk("z:locked");
  } else {
    ASSERT_EQ(chmod(".", 0755), 0);
    int status = -1;
    log = InChild(
        [&](int out) {
          if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
          std::string walked = Walk("z:locked");
          (void)!write(out, walked.data(), walked.size());
          return 0;
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(log, R"(unreadable Z:LOCKED\in EACCES
enter Z:LOCKED\in
leave Z:LOCKED\in
listed Z:LOCKED\open.txt
)");
}

TEST_F(DirectoryWalkTest, ADirectoryRemovedWhileWalkedEndsQuietly) {
  tmp_.Write("gone/a/1.txt", "1");
  tmp_.Write("gone/a/2.txt", "2");
  tmp_.Write("gone/a/sub/3.txt", "3");
  tmp_.Write("gone/b.txt", "b");
  tmp_.Write("gone/c/4.txt", "4");
  RecordingWalker walker;
  walker.read_files = true;
  walker.after_file = [&](const std::string& path) {
    if (path == "Z:GONE\\a\\1.txt") testing::Run({"/bin/rm", "-rf", "gone/a", "gone/c"});
  };
  // 2.txt was listed before the removal and can no longer be opened; "sub"
  // and "c" are gone by the time the walk reaches them.
  EXPECT_EQ(Walk("z:gone", "", &walker), R"(enter Z:GONE\a
unlisted Z:GONE\a\1.txt = 1
unlisted Z:GONE\a\2.txt (cannot open)
leave Z:GONE\a
unlisted Z:GONE\b.txt = b
)");
}

TEST_F(DirectoryWalkTest, FindsItsWayBackWhenATreeMovesUnderIt) {
  std::string expected;
  // At the bottom, far below d4, move d4 away. Every level found again on
  // the way up must be the directory that was left, so the walk ends as if
  // nothing had moved.
  auto move = [] { ASSERT_EQ(rename("w/d0/d1/d2/d3/d4", "w/moved"), 0); };
  std::string log = WalkChain(move, &expected);
  EXPECT_EQ(log, expected);
}

TEST_F(DirectoryWalkTest, GoesOnAboveASubtreeRemovedUnderIt) {
  std::string expected;
  // At the bottom, after its z.txt, remove d5 with everything below it.
  auto remove = [] { testing::Run({"/bin/rm", "-rf", "w/d0/d1/d2/d3/d4/d5"}); };
  std::string log = WalkChain(remove, &expected);
  // Below d5, levels still open may list files that can no longer be read,
  // and the rest is dropped; from d5's own leave on, the walk is whole again.
  std::string resume = "leave Z:W\\d0\\d1\\d2\\d3\\d4\\d5\n";
  size_t at = log.find(resume);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.substr(at), expected.substr(expected.find(resume)));
  std::string below = log.substr(0, at);
  size_t readable = 0;
  for (size_t i = below.find(" = "); i != std::string::npos; i = below.find(" = ", i + 1)) {
    ++readable;
  }
  EXPECT_EQ(readable, 1u) << "only the bottom z.txt, read before the removal:\n" << below;
}

TEST_F(DirectoryWalkTest, FindsLevelsLetGoForWantOfDescriptorsAgain) {
  // With two descriptors free, a level and a file at once: reading 1.txt
  // lets go of t, the drive entry's level, and reading 2.txt of a. After
  // 2.txt the tree changes; on the way back up each level must be found
  // again as it was (through ".." of its child, else by names from the
  // drive entry found again), or the walk takes nothing more from it, and
  // says so where it is out of reach rather than gone.
  auto make_tree = [&] {
    testing::Run({"/bin/rm", "-rf", "t", "t2", "a", "b"});
    tmp_.Write("t/a/1.txt", "1");
    tmp_.Write("t/a/b/2.txt", "2");
    tmp_.Write("t/a/y.txt", "y");
    tmp_.Write("t/z.txt", "z");
  };
  const std::string down = R"(enter Z:T\a
unlisted Z:T\a\1.txt = 1
enter Z:T\a\b
unlisted Z:T\a\b\2.txt = 2
leave Z:T\a\b
)";
  const std::string whole = down + R"(unlisted Z:T\a\y.txt = y
leave Z:T\a
unlisted Z:T\z.txt = z
)";
  auto take_every_descriptor = [] {
    while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
  };
  const struct {
    const char* what;
    std::function<void()> change;
    std::string log;
  } cases[] = {
      {"nothing moves", [] {}, whole},
      // b's ".." is not a now: a is found by names from t, found again.
      {"b moved out", [] { ASSERT_EQ(rename("t/a/b", "b"), 0); }, whole},
      // a is found through b's ".."; t, no longer a's parent, by its entry.
      {"a moved out", [] { ASSERT_EQ(rename("t/a", "a"), 0); }, whole},
      // The entry names nothing now: t is gone, and nothing more comes.
      {"a moved out, t renamed",
       [] {
         ASSERT_EQ(rename("t/a", "a"), 0);
         ASSERT_EQ(rename("t", "t2"), 0);
       },
       down + "unlisted Z:T\\a\\y.txt = y\nleave Z:T\\a\n"},
      // Neither a nor t can be opened again.
      {"every descriptor taken", take_every_descriptor,
       down + "unreadable Z:T\\a EMFILE\nleave Z:T\\a\nunreadable Z:T EMFILE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_tree();
    std::string log = InChild([&](int out) {
      LeaveFreeDescriptors(2);
      RecordingWalker walker;
      walker.read_files = true;
      walker.after_file = [&](const std::string& path) {
        if (path == "Z:T\\a\\b\\2.txt") c.change();
      };
      Walk("z:t", "", &walker);
      return write(out, walker.log.data(), walker.log.size()) < 0;
    });
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(DirectoryWalkTest, KeysFromRedirectedInputArriveOnePerEntry) {
  tmp_.Write("keys/1.txt", "");
  tmp_.Write("keys/d/2.txt", "");
  tmp_.Write("keys/e.txt", "");
  // The keyboard is polled before every request for an entry, the one that
  // finds a directory's end included: six polls for this tree, so the
  // seventh byte is never taken.
  const std::string all_keys = R"(key a
unlisted Z:KEYS\1.txt
key b
enter Z:KEYS\d
key c
unlisted Z:KEYS\d\2.txt
key d
leave Z:KEYS\d
key e
unlisted Z:KEYS\e.txt
key f
)";
  const std::string two_keys = R"(key a
unlisted Z:KEYS\1.txt
key b
enter Z:KEYS\d
unlisted Z:KEYS\d\2.txt
leave Z:KEYS\d
unlisted Z:KEYS\e.txt
)";
  const std::string no_keys = R"(unlisted Z:KEYS\1.txt
enter Z:KEYS\d
unlisted Z:KEYS\d\2.txt
leave Z:KEYS\d
unlisted Z:KEYS\e.txt
)";
  enum Source { kPipeClosed, kPipeOpen, kFile, kClosed };
  struct Case {
    Source source;
    const char* bytes;
    const std::string& log;
  };
  const Case cases[] = {
      {kPipeClosed, "abcdefg", all_keys},
      {kPipeClosed, "ab", two_keys},
      // A writer that stays but sends nothing more must not block the walk.
      {kPipeOpen, "ab", two_keys},
      {kPipeOpen, "", no_keys},
      {kFile, "abcdefg", all_keys},
      {kClosed, "", no_keys},
  };
  for (const Case& c : cases) {
    int writer = -1;
    if (c.source == kPipeClosed || c.source == kPipeOpen) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      ASSERT_EQ(write(fds[1], c.bytes, std::strlen(c.bytes)),
                static_cast<ssize_t>(std::strlen(c.bytes)));
      dup2(fds[0], 0);
      close(fds[0]);
      if (c.source == kPipeClosed) {
        close(fds[1]);
      } else {
        writer = fds[1];
      }
    } else if (c.source == kFile) {
      int fd = open(tmp_.Write("keys.in", c.bytes).c_str(), O_RDONLY);
      dup2(fd, 0);
      close(fd);
    } else {
      close(0);
    }
    EXPECT_EQ(Walk("z:keys", ""), c.log) << "case " << &c - cases;
    if (writer >= 0) close(writer);
  }
}

TEST_F(DirectoryWalkTest, WalksATreeDeeperThanAnyPathAndTheOpenFileLimit) {
  // 10,000 levels of "d", with a.txt before and z.txt after the directory at
  // every 2,500th level and end.txt at the bottom: far more levels than
  // files may be open at once, and paths far longer than the host accepts.
  constexpr int kDepth = 10000;
  int fd = open(tmp_.MakeDir("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto write_file = [](int dir, const char* name, const std::string& content) {
    int f = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(f);
  };
  std::string expected_files;
  std::string tail;
  for (int k = 0; k < kDepth; ++k) {
    if (k % 2500 == 0) {
      write_file(fd, "a.txt", std::to_string(k));
      write_file(fd, "z.txt", std::to_string(k));
      expected_files += std::to_string(k) + " a.txt = " + std::to_string(k) + "\n";
      tail = std::to_string(k) + " z.txt = " + std::to_string(k) + "\n" + tail;
    }
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(child, 0);
    fd = child;
  }
  write_file(fd, "end.txt", "bottom");
  close(fd);
  expected_files += std::to_string(kDepth) + " end.txt = bottom\n" + tail;

  // Checks every path against one it builds itself, and logs the files by
  // depth, so that the log stays small.
  class DeepWalker : public TreeWalker {
   public:
    std::string expected_path = "Z:DEEP";
    int depth = 0;
    int max_depth = 0;
    int enters = 0;
    int leaves = 0;
    int wrong_paths = 0;
    std::string files;

    void OnEnterDirectory(const FindRecord&, const std::string& path) override {
      expected_path += "\\d";
      wrong_paths += path != expected_path;
      max_depth = std::max(max_depth, ++depth);
      ++enters;
    }
    void OnLeaveDirectory(const FindRecord&, const std::string& path) override {
      wrong_paths += path != expected_path;
      expected_path.resize(expected_path.size() - 2);
      --depth;
      ++leaves;
    }
    void OnUnlistedFile(const FindRecord& entry, const std::string& path) override {
      wrong_paths += path != expected_path + "\\" + entry.name;
      files += std::to_string(depth) + " " + entry.name + " = ";
      HostFile file;
      unsigned char buffer[16];
      size_t n = file.Open(entry) ? file.Read(buffer, sizeof buffer) : 0;
      files.append(reinterpret_cast<char*>(buffer), n);
      files += "\n";
    }
  };

  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  DeepWalker walker;
  ASSERT_TRUE(walker.SetDrives("z:deep"));
  Keyboard keyboard;
  walker.Run(keyboard);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  // Take the chain down here, level by level from the bottom, which is far
  // quicker than leaving it to the temporary directory's removal.
  fd = open("deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int k = 0; k < kDepth && fd >= 0; ++k) {
    int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = child;
  }
  for (int k = 0; k < kDepth && fd >= 0; ++k) {
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : {"a.txt", "z.txt", "end.txt"}) unlinkat(fd, name, 0);
    close(fd);
    fd = parent;
    unlinkat(fd, "d", AT_REMOVEDIR);
  }
  if (fd >= 0) close(fd);

  EXPECT_EQ(walker.enters, kDepth);
  EXPECT_EQ(walker.leaves, kDepth);
  EXPECT_EQ(walker.max_depth, kDepth);
  EXPECT_EQ(walker.wrong_paths, 0);
  EXPECT_EQ(walker.files, expected_files);
}

// Runs a walk of `drives` in a child process that ends at the first hook
// and returns that hook's path, so that a walk of the root stays short.
std::string FirstPathInChild(const std::string& drives) {
  return InChild([&](int out) {
    class FirstWalker : public TreeWalker {
     public:
      int out;
      void Report(const std::string& path) {
        (void)!write(out, path.data(), path.size());
        _exit(0);
      }
      void OnListedFile(const FindRecord&, const std::string& path) override { Report(path); }
      void OnUnlistedFile(const FindRecord&, const std::string& path) override { Report(path); }
      void OnEnterDirectory(const FindRecord&, const std::string& path) override { Report(path); }
    } walker;
    walker.out = out;
    walker.SetDrives(drives);
    Keyboard keyboard;
    walker.Run(keyboard);
    return 1;
  });
}

TEST_F(DirectoryWalkTest, ADriveLetterNamesTheRoot) {
  struct Case {
    const char* drives;
    std::string prefix;
  };
  // "c:\\" keeps one backslash after the list is parsed; paths below it get
  // no second one.
  const Case cases[] = {{"c:", "C:\\"}, {"c:\\", "C:\\"}, {"c:\\\\", "C:\\"}, {"x:/", "X:/"}};
  for (const Case& c : cases) {
    std::string path = FirstPathInChild(c.drives);
    ASSERT_EQ(path.substr(0, c.prefix.size()), c.prefix) << "drives " << c.drives;
    std::string name = path.substr(c.prefix.size());
    EXPECT_EQ(name.find_first_of("\\/"), std::string::npos) << path;
    struct stat st;
    ASSERT_EQ(lstat(("/" + name).c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) << path;
  }
}

}  // namespace
}  // namespace kotosagu
