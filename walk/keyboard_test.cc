// The keyboard on a real terminal: a pseudo-terminal whose session leader
// starts a walker in a process group of its own, in the foreground or the
// background, as a shell would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/escape.h"
#include "testing/temp_dir.h"
#include "walk/keyboard.h"
#include "walk/tree_walker.h"

namespace kotosagu {
namespace {

// Reads exactly `size` bytes from `fd`, or fails after a long grace period
// so that a fault cannot hang the test run.
bool ReadFully(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return false;
    ssize_t n = read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool KeyModes(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

// The walker process: at its first file it tells the test how the terminal
// stands ('K' single keys, 'L' lines) and waits for a go byte; after Run it
// does the same. q ends it through std::exit(3), any other key with 5.
class TerminalWalker : public TreeWalker {
 public:
  TerminalWalker(int report, int go) : report_(report), go_(go) {}

  void Checkpoint() {
    termios t;
    char state = tcgetattr(0, &t) == 0 && KeyModes(t) ? 'K' : 'L';
    (void)!write(report_, &state, 1);
    char byte;
    while (read(go_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

  void OnUnlistedFile(const FindRecord&, const std::string&) override {
    if (!seen_file_) Checkpoint();
    seen_file_ = true;
  }
  WalkStep OnKey(unsigned char key) override { std::exit(key == 'q' ? 3 : 5); }

 private:
  int report_;
  int go_;
  bool seen_file_ = false;
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Write("a.txt", "");
    tmp_.Write("b.txt", "");
    tmp_.Write("c.txt", "");
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo-terminal";
    }
    slave_name_ = ptsname(master_);
    observer_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(observer_, 0);
    ASSERT_EQ(tcgetattr(observer_, &original_), 0);
    ASSERT_FALSE(KeyModes(original_));
  }

  void TearDown() override {
    Stop();
    for (int fd : {master_, observer_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Ends what Start began, if it still runs.
  void Stop() {
    if (walker_ > 0) kill(walker_, SIGKILL);
    if (session_ > 0) {
      kill(session_, SIGKILL);
      waitpid(session_, nullptr, 0);
    }
    for (int fd : {report_, go_, statuses_}) {
      if (fd >= 0) close(fd);
    }
    session_ = walker_ = report_ = go_ = statuses_ = -1;
  }

  // Starts the session leader and, under it, the walker over the temporary
  // directory; `foreground` makes the walker's group the terminal's
  // foreground group.
  void Start(bool foreground) {
    int report[2], go[2], statuses[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(statuses), 0);
    session_ = fork();
    ASSERT_GE(session_, 0);
    if (session_ == 0) {
      setsid();
      int tty = open(slave_name_.c_str(), O_RDWR);  // becomes the controlling terminal
      pid_t child = fork();
      if (child == 0) {
        setpgid(0, 0);
        if (foreground) {
          signal(SIGTTOU, SIG_IGN);
          tcsetpgrp(tty, getpgrp());
          signal(SIGTTOU, SIG_DFL);
        }
        dup2(tty, 0);
        rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (chdir(tmp_.path().c_str()) != 0) _exit(9);
        TerminalWalker walker(report[1], go[0]);
        walker.SetDrives("z:.");
        {
          Keyboard keyboard;
          walker.Run(keyboard);
        }
        walker.Checkpoint();
        _exit(0);
      }
      setpgid(child, child);
      (void)!write(statuses[1], &child, sizeof child);
      // Reports every change of the walker's state until it is gone.
      for (;;) {
        int status;
        if (waitpid(child, &status, WUNTRACED) < 0) _exit(0);
        (void)!write(statuses[1], &status, sizeof status);
        if (!WIFSTOPPED(status)) _exit(0);
      }
    }
    close(report[1]);
    close(go[0]);
    close(statuses[1]);
    report_ = report[0];
    go_ = go[1];
    statuses_ = statuses[0];
    ASSERT_TRUE(ReadFully(statuses_, &walker_, sizeof walker_));
  }

  char NextReport() {
    char state = '?';
    ReadFully(report_, &state, 1);
    return state;
  }
  void Go() { (void)!write(go_, "g", 1); }
  void Type(const char* bytes) { (void)!write(master_, bytes, std::strlen(bytes)); }
  int NextStatus() {
    int status = -1;
    ReadFully(statuses_, &status, sizeof status);
    return status;
  }
  termios Now() {
    termios t{};
    tcgetattr(observer_, &t);
    return t;
  }
  // Whether the terminal is as the test found it.
  bool AsFound() {
    termios t = Now();
    return t.c_lflag == original_.c_lflag && t.c_cc[VMIN] == original_.c_cc[VMIN] &&
           t.c_cc[VTIME] == original_.c_cc[VTIME];
  }

  testing::TempDir tmp_;
  int master_ = -1;
  int observer_ = -1;
  std::string slave_name_;
  termios original_{};
  pid_t session_ = -1;
  pid_t walker_ = -1;
  int report_ = -1;
  int go_ = -1;
  int statuses_ = -1;
};

TEST_F(KeyboardTest, TakesSingleKeysAndGivesTheTerminalBackOnEveryWayOut) {
  enum Way { kEnd, kQuit, kInterruptKey, kSignal };
  struct Case {
    Way way;
    int sig;
  };
  const Case cases[] = {{kEnd, 0},          {kQuit, 0},        {kInterruptKey, SIGINT},
                        {kSignal, SIGTERM}, {kSignal, SIGHUP}, {kSignal, SIGQUIT},
                        {kSignal, SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(
        testing::Escape("way " + std::to_string(c.way) + " signal " + std::to_string(c.sig)));
    Start(true);
    ASSERT_EQ(NextReport(), 'K');
    switch (c.way) {
      case kEnd: {
        Go();
        EXPECT_EQ(NextReport(), 'L') << "Run gives the terminal back when it returns";
        EXPECT_TRUE(AsFound());
        Go();
        int status = NextStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        break;
      }
      case kQuit: {
        Type("q");
        Go();
        int status = NextStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        break;
      }
      case kInterruptKey:
      case kSignal: {
        if (c.way == kInterruptKey) {
          Type("\x03");  // the interrupt key still raises SIGINT
        } else {
          kill(walker_, c.sig);
        }
        int status = NextStatus();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        break;
      }
    }
    EXPECT_TRUE(AsFound());
    Stop();
  }
}

TEST_F(KeyboardTest, GivesTheTerminalBackWhileStopped) {
  Start(true);
  ASSERT_EQ(NextReport(), 'K');
  kill(walker_, SIGTSTP);
  int status = NextStatus();
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(AsFound());
  // Continued, it takes single keys again: "x" without a line end reaches
  // OnKey, which ends the walker with 5.
  kill(walker_, SIGCONT);
  Type("x");
  Go();
  status = NextStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  EXPECT_TRUE(AsFound());
}

TEST_F(KeyboardTest, InTheBackgroundLeavesTheTerminalAlone) {
  Type("q\n");  // a whole line, readable even with the terminal's modes as found
  Start(false);
  EXPECT_EQ(NextReport(), 'L');
  EXPECT_TRUE(AsFound());
  Go();
  // Had it read the terminal, it would have stopped or taken the q.
  EXPECT_EQ(NextReport(), 'L');
  Go();
  int status = NextStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(AsFound());
}

}  // namespace
}  // namespace kotosagu
