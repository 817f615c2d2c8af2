// A program on a pseudo-terminal for the tests on POSIX hosts, started as a
// job and handed the terminal's foreground as a shell does.
#ifndef KOTOSAGU_TESTING_PTY_JOB_H_
#define KOTOSAGU_TESTING_PTY_JOB_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kotosagu::testing {

// A program on a new pseudo-terminal, started as a shell starts a job: a
// session leader forks it into a process group of its own, which is made
// the terminal's foreground group or left in the background. When the
// program stops, the leader takes the terminal back, as a shell does. The
// terminal is found with canonical input or echo on, as a new one is; the
// test fails if not. `typed` is typed at it before the program starts.
class PtyJob {
 public:
  // The program's own code, run in the job's process in place of a
  // program: it ends the process with the status it returns. `line` is a
  // socket to the test, which reads it with Receive and writes to it with
  // Send.
  using Body = std::function<int(int line)>;

  PtyJob(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool foreground,
         std::string_view typed = "");
  PtyJob(const Body& body, bool foreground, std::string_view typed = "");
  ~PtyJob();  // kills whatever still runs
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;

  bool started() const { return program_ > 0; }
  void Type(std::string_view keys);
  // Reads what the terminal received until `text` is among it; false after
  // 20 seconds without.
  bool ReadUntil(std::string_view text);
  // Reads the terminal until the program next stops or ends (and then until
  // what it left in its process group has ended too), and returns the
  // state as waitpid reports it; -1 after 20 seconds without a change.
  // With drain false the terminal is not read, so output can fill it.
  int NextStatus(bool drain = true);
  // As a shell's fg: the program's group becomes the foreground and is
  // continued. As bg: it is continued in the background.
  void Continue(bool foreground);
  // As a shell's fg for a job that runs in the background: its group
  // becomes the foreground, and no signal is sent.
  void Foreground();
  // Sends `signal_number` to the program (not to its group).
  void Signal(int signal_number);
  // Takes the next byte a body wrote to its line into `byte`; false after
  // 20 seconds without, or once the line is closed.
  bool Receive(char* byte);
  // Writes `byte` to a body's line.
  void Send(char byte);
  // Waits up to 20 seconds for the terminal to be in single-key mode (no
  // canonical input, no echo) or, with `keys` false, in its modes as found,
  // reading the terminal meanwhile.
  bool WaitForModes(bool keys);
  bool ModesAsFound() const;
  bool KeyModes() const;
  const std::string& screen() const { return screen_; }

 private:
  struct Modes;  // the terminal's modes as the host keeps them

  // Opens the terminal, types `typed` and starts the leader, which starts
  // the job's process: that takes the terminal as its standard streams and
  // calls `run` with its end of the line, which never returns.
  void Start(const std::function<void(int line)>& run, bool foreground, std::string_view typed);

  int master_ = -1;
  int observer_ = -1;  // the terminal, for reading its modes
  int statuses_ = -1;  // wait statuses from the leader
  int commands_ = -1;  // 'f' and 'b' to the leader
  int line_ = -1;      // the test's end of a body's line
  int leader_ = -1;    // process ids
  int program_ = -1;
  std::unique_ptr<Modes> found_;  // as the job found them
  std::string screen_;
};

}  // namespace kotosagu::testing

#endif  // KOTOSAGU_TESTING_PTY_JOB_H_
