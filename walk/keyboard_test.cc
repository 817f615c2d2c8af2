// The keyboard on a real terminal: a pseudo-terminal whose session leader
// starts a walker in a process group of its own, in the foreground or the
// background, as a shell would (PtyJob).
#include "walk/keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "testing/escape.h"
#include "testing/pty_job.h"
#include "testing/temp_dir.h"
#include "walk/tree_walker.h"

namespace kotosagu {
namespace {

bool KeyModes(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

// The walker process: at its first file it tells the test how the terminal
// stands ('K' single keys, 'L' lines) and waits for a go byte; after Run it
// does the same. q ends it through std::exit(3), any other key with 5.
class TerminalWalker : public TreeWalker {
 public:
  explicit TerminalWalker(int line) : line_(line) {}

  void Checkpoint() {
    termios t;
    char state = tcgetattr(0, &t) == 0 && KeyModes(t) ? 'K' : 'L';
    (void)!write(line_, &state, 1);
    char byte;
    while (read(line_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

  void OnUnlistedFile(const FindRecord&, const std::string&) override {
    if (!seen_file_) Checkpoint();
    seen_file_ = true;
  }
  WalkStep OnKey(unsigned char key) override { std::exit(key == 'q' ? 3 : 5); }

 private:
  int line_;
  bool seen_file_ = false;
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Write("a.txt", "");
    tmp_.Write("b.txt", "");
    tmp_.Write("c.txt", "");
  }

  // The program of a job on a new terminal: a walk of the temporary
  // directory with a TerminalWalker, talking to the test over `line`.
  testing::PtyJob::Body Walker() const {
    const std::string directory = tmp_.path();
    return [directory](int line) {
      rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (chdir(directory.c_str()) != 0) return 9;
      TerminalWalker walker(line);
      walker.SetDrives("z:.");
      {
        Keyboard keyboard;
        walker.Run(keyboard);
      }
      walker.Checkpoint();
      return 0;
    };
  }

  static char NextReport(testing::PtyJob& job) {
    char state = '?';
    job.Receive(&state);
    return state;
  }
  static void Go(testing::PtyJob& job) { job.Send('g'); }

  testing::TempDir tmp_;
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
    testing::PtyJob job(Walker(), true);
    ASSERT_TRUE(job.started());
    ASSERT_EQ(NextReport(job), 'K');
    switch (c.way) {
      case kEnd: {
        Go(job);
        EXPECT_EQ(NextReport(job), 'L') << "Run gives the terminal back when it returns";
        EXPECT_TRUE(job.ModesAsFound());
        Go(job);
        int status = job.NextStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        break;
      }
      case kQuit: {
        job.Type("q");
        Go(job);
        int status = job.NextStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        break;
      }
      case kInterruptKey:
      case kSignal: {
        if (c.way == kInterruptKey) {
          job.Type("\x03");  // the interrupt key still raises SIGINT
        } else {
          job.Signal(c.sig);
        }
        int status = job.NextStatus();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        break;
      }
    }
    EXPECT_TRUE(job.ModesAsFound());
  }
}

TEST_F(KeyboardTest, GivesTheTerminalBackWhileStopped) {
  testing::PtyJob job(Walker(), true);
  ASSERT_TRUE(job.started());
  ASSERT_EQ(NextReport(job), 'K');
  job.Signal(SIGTSTP);
  int status = job.NextStatus();
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(job.ModesAsFound());
  // Continued in the foreground, it takes single keys again: "x" without a
  // line end reaches OnKey, which ends the walker with 5.
  job.Continue(true);
  job.Type("x");
  Go(job);
  status = job.NextStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  EXPECT_TRUE(job.ModesAsFound());
}

TEST_F(KeyboardTest, InTheBackgroundLeavesTheTerminalAlone) {
  // Typed before it starts: a whole line, readable even with the terminal's
  // modes as found.
  testing::PtyJob job(Walker(), false, "q\n");
  ASSERT_TRUE(job.started());
  EXPECT_EQ(NextReport(job), 'L');
  EXPECT_TRUE(job.ModesAsFound());
  Go(job);
  // Had it read the terminal, it would have stopped or taken the q.
  EXPECT_EQ(NextReport(job), 'L');
  Go(job);
  int status = job.NextStatus();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(job.ModesAsFound());
}

}  // namespace
}  // namespace kotosagu
