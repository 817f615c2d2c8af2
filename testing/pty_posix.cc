// Running a program on a pseudo-terminal, as its standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testing/pty.h"
#include "testing/pty_screen.h"
#include "testing/subprocess.h"

namespace kotosagu::testing {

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

}  // namespace kotosagu::testing
