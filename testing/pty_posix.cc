#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "testing/pty.h"
#include "testing/subprocess.h"

namespace kotosagu::testing {
namespace {

// Opens a new pseudo-terminal's master side into `master` and returns the
// name of its slave side, or "" after failing the test.
std::string OpenPty(int* master) {
  *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return std::string();
  }
  return ptsname(*master);
}

// How long a helper waits for the program before it gives up.
constexpr int kPatienceMs = 20000;

// Whether `fd` has something to read (or has been closed) within `wait_ms`.
bool Readable(int fd, int wait_ms) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, wait_ms) > 0;
}

// Reads what the terminal `master` receives onto the end of `screen`. With
// `master` -1 it reads nothing and only waits.
class ScreenReader {
 public:
  ScreenReader(int master, std::string* screen) : master_(master), screen_(screen) {}

  // Waits up to `wait_ms` for output and appends what one read takes; false
  // when nothing came.
  bool ReadOnce(int wait_ms) {
    if (!Readable(master_, wait_ms)) return false;
    char buf[65536];
    ssize_t r = read(master_, buf, sizeof buf);
    if (r <= 0) return false;
    screen_->append(buf, static_cast<size_t>(r));
    return true;
  }

  // Reads, waiting up to `wait_ms` at a time, until `done` holds (asked
  // before every read); false when it still does not after kPatienceMs.
  bool ReadUntil(const std::function<bool()>& done, int wait_ms = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadOnce(wait_ms);
    }
    return true;
  }

  // Takes in what the terminal already holds.
  void Drain() {
    while (ReadOnce(0)) {
    }
  }

 private:
  int master_;
  std::string* screen_;
};

// Types `typed` at the terminal `master` whose modes are `modes`. The
// terminal echoes typed keys a little later, on its own time; this waits for
// the echo (into `screen`), so that a program cannot turn echo off before it
// comes.
void TypeAhead(int master, const termios& modes, std::string_view typed, std::string* screen) {
  if (typed.empty()) return;
  if (write(master, typed.data(), typed.size()) < 0) {
    ADD_FAILURE() << "cannot type: " << std::strerror(errno);
  }
  if (!(modes.c_lflag & ECHO)) return;
  size_t before = screen->size();
  ScreenReader(master, screen).ReadUntil([&] { return screen->size() - before >= typed.size(); });
}

// Whether two sets of modes agree in all that the keyboard changes and
// gives back.
bool SameModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool IsKeyModes(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO); }

// Reads the terminal `master` into `screen` until no process is left in the
// process group `group`, for kPatienceMs at most, and then what it still
// holds. The group outlives the program it is named after when the program
// started helpers that keep the terminal: Wine's console host, which puts
// back the terminal's modes as it ends.
void ReadUntilGroupEnds(int master, pid_t group, std::string* screen) {
  ScreenReader reader(master, screen);
  reader.ReadUntil([&] { return kill(-group, 0) != 0 && errno == ESRCH; });
  reader.Drain();
}

}  // namespace

PtyResult RunOnPty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& typed, int signal_number) {
  PtyResult result;
  int master = -1;
  std::string slave_name = OpenPty(&master);
  if (slave_name.empty()) {
    if (master >= 0) close(master);
    return result;
  }
  int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios before{};
  tcgetattr(slave, &before);
  TypeAhead(master, before, typed, &result.screen);

  ExecVector args(argv);
  ExecVector envp(env);

  pid_t pid = fork();
  if (pid == 0) {
    // A new session whose controlling terminal is the slave: the program is
    // its foreground process group.
    setsid();
    int tty = open(slave_name.c_str(), O_RDWR);
    if (tty < 0) _exit(126);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (tty > 2) close(tty);
    // Signals at their defaults, whatever the test inherited: nohup, or a
    // shell's background job, leaves some ignored, which the program keeps.
    ResetSignals();
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  // The signal goes as soon as the screen holds more than the typed echo.
  bool signalled = signal_number == 0;
  int status = 0;
  bool exited = ScreenReader(master, &result.screen).ReadUntil([&] {
    if (!signalled && result.screen.size() > typed.size()) {
      kill(pid, signal_number);
      signalled = true;
    }
    return waitpid(pid, &status, WNOHANG) == pid;
  });
  if (!exited) {
    ADD_FAILURE() << "the program did not end; killed";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ReadUntilGroupEnds(master, pid, &result.screen);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  termios after{};
  tcgetattr(slave, &after);
  result.modes_kept = SameModes(before, after);
  close(slave);
  close(master);
  return result;
}

struct PtyJob::Modes {
  termios modes{};
};

PtyJob::PtyJob(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool foreground, std::string_view typed)
    : found_(std::make_unique<Modes>()) {
  ExecVector args(argv);
  ExecVector envp(env);
  Start(
      [&](int) {
        execve(args[0], args.data(), envp.data());
        _exit(127);
      },
      foreground, typed);
}

PtyJob::PtyJob(const Body& body, bool foreground, std::string_view typed)
    : found_(std::make_unique<Modes>()) {
  Start([&](int line) { _exit(body(line)); }, foreground, typed);
}

void PtyJob::Start(const std::function<void(int line)>& run, bool foreground,
                   std::string_view typed) {
  std::string slave_name = OpenPty(&master_);
  if (slave_name.empty()) return;
  observer_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (observer_ < 0 || tcgetattr(observer_, &found_->modes) != 0) {
    ADD_FAILURE() << "cannot open " << slave_name << ": " << std::strerror(errno);
    return;
  }
  // A terminal found in single-key modes would tell nothing by its modes.
  if (IsKeyModes(found_->modes)) {
    ADD_FAILURE() << "a new terminal without canonical input and echo";
    return;
  }
  int statuses[2], commands[2], line[2];
  if (pipe2(statuses, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  TypeAhead(master_, found_->modes, typed, &screen_);

  leader_ = fork();
  if (leader_ == 0) {
    // The leader hands the terminal's foreground around from the
    // background, which needs SIGTTOU ignored.
    signal(SIGTTOU, SIG_IGN);
    setsid();
    int tty = open(slave_name.c_str(), O_RDWR | O_CLOEXEC);  // the controlling terminal
    if (tty < 0) _exit(126);
    close(line[0]);
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (foreground) tcsetpgrp(tty, getpgrp());
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      ResetSignals();
      run(line[1]);
    }
    close(line[1]);
    setpgid(child, child);
    if (foreground) tcsetpgrp(tty, child);
    (void)!write(statuses[1], &child, sizeof child);
    for (;;) {
      int status;
      pid_t changed = waitpid(child, &status, WUNTRACED | WNOHANG);
      if (changed < 0) _exit(0);
      if (changed == 0) {
        // Running: 'F' hands it the terminal, as fg does for a job running
        // in the background, without a signal.
        pollfd p = {commands[0], POLLIN, 0};
        char command;
        if (poll(&p, 1, 5) > 0 && read(commands[0], &command, 1) == 1 && command == 'F') {
          tcsetpgrp(tty, child);
        }
        continue;
      }
      (void)!write(statuses[1], &status, sizeof status);
      if (!WIFSTOPPED(status)) _exit(0);
      tcsetpgrp(tty, getpgrp());
      char command;
      if (read(commands[0], &command, 1) != 1) _exit(0);
      if (command == 'f') tcsetpgrp(tty, child);
      kill(-child, SIGCONT);
    }
  }
  close(statuses[1]);
  close(commands[0]);
  close(line[1]);
  statuses_ = statuses[0];
  commands_ = commands[1];
  line_ = line[0];
  if (leader_ < 0 || !Readable(statuses_, kPatienceMs) ||
      read(statuses_, &program_, sizeof program_) != sizeof program_) {
    ADD_FAILURE() << "the job did not start";
    program_ = -1;
  }
}

PtyJob::~PtyJob() {
  if (program_ > 0) kill(program_, SIGKILL);
  if (leader_ > 0) {
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
  }
  for (int fd : {master_, observer_, statuses_, commands_, line_}) {
    if (fd >= 0) close(fd);
  }
}

void PtyJob::Type(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "cannot type: " << std::strerror(errno);
  }
}

bool PtyJob::ReadUntil(std::string_view text) {
  return ScreenReader(master_, &screen_).ReadUntil([&] {
    return screen_.find(text) != std::string::npos;
  });
}

int PtyJob::NextStatus(bool drain) {
  // Without drain the reader has no terminal: it only waits.
  ScreenReader reader(drain ? master_ : -1, &screen_);
  if (!reader.ReadUntil([&] { return Readable(statuses_, 0); })) return -1;
  int status = -1;
  if (read(statuses_, &status, sizeof status) != sizeof status) return -1;
  if (!WIFSTOPPED(status)) {
    // It has written all it will; take in what the terminal still holds,
    // and what helpers it left in its group write until they end.
    ReadUntilGroupEnds(master_, program_, &screen_);
    program_ = -1;  // reaped: its id is no longer ours to signal
  }
  return status;
}

void PtyJob::Continue(bool foreground) { (void)!write(commands_, foreground ? "f" : "b", 1); }

void PtyJob::Foreground() { (void)!write(commands_, "F", 1); }

void PtyJob::Signal(int signal_number) {
  if (program_ > 0) kill(program_, signal_number);
}

bool PtyJob::Receive(char* byte) {
  return Readable(line_, kPatienceMs) && read(line_, byte, 1) == 1;
}

void PtyJob::Send(char byte) { (void)!write(line_, &byte, 1); }

bool PtyJob::WaitForModes(bool keys) {
  // What the program writes meanwhile is read, so that it never waits on a
  // full terminal.
  return ScreenReader(master_, &screen_)
      .ReadUntil([&] { return keys ? KeyModes() : ModesAsFound(); }, 2);
}

bool PtyJob::ModesAsFound() const {
  termios now{};
  tcgetattr(observer_, &now);
  return SameModes(now, found_->modes);
}

bool PtyJob::KeyModes() const {
  termios now{};
  return tcgetattr(observer_, &now) == 0 && IsKeyModes(now);
}

}  // namespace kotosagu::testing
