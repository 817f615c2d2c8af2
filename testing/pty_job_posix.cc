// A program on a pseudo-terminal, started as a shell starts a job.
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

#include "testing/pty_job.h"
#include "testing/pty_screen.h"
#include "testing/subprocess.h"

namespace kotosagu::testing {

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
