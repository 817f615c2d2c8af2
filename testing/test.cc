#include "testing/test.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kotosagu::testing {
namespace {

// The argument or environment vector that execve takes, pointing into
// strings it holds itself.
class ExecVector {
 public:
  explicit ExecVector(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char* const* data() { return pointers_.data(); }
  const char* operator[](size_t i) const { return pointers_[i]; }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

std::string Convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return std::string();
  }
  std::string in(text);
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "iconv failed on \"" << Escape(text) << "\": " << std::strerror(errno);
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// Sets every signal to its default and blocks none, as a freshly started
// program expects; this process ignores SIGPIPE, for one. Safe after fork.
void ResetSignals() {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Ends a child that could not get as far as its program, saying why on its
// standard error. Safe after fork.
[[noreturn]] void ChildFail(const char* what) {
  const char* reason = std::strerror(errno);
  (void)!write(2, what, std::strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, reason, std::strlen(reason));
  (void)!write(2, "\n", 1);
  _exit(127);
}

// Unlinks every entry of the directory `fd` that is not a directory and
// returns the name of a directory left in it, or "" when none is. Sets
// `failed` when an entry cannot be removed or the directory not read.
std::string ClearFiles(int fd, bool* failed) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    *failed = true;
    return std::string();
  }
  std::string subdirectory;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_directory = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_directory) {
      if (unlinkat(fd, name, 0) != 0) *failed = true;
    } else if (subdirectory.empty()) {
      subdirectory = name;
    }
  }
  closedir(dir);
  return subdirectory;
}

// Reads the terminal `master` into `screen` until no process is left in the
// process group `group`, for 20 seconds at most. The group outlives the
// program it is named after when the program started helpers that keep the
// terminal: Wine's console host, which puts back the terminal's modes as it
// ends.
void ReadUntilGroupEnds(int master, pid_t group, std::string* screen) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[65536];
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      ssize_t r = read(master, buf, sizeof buf);
      if (r > 0) screen->append(buf, static_cast<size_t>(r));
      continue;
    }
    ended = kill(-group, 0) != 0 && errno == ESRCH;
  }
  pollfd p = {master, POLLIN, 0};
  for (ssize_t r; poll(&p, 1, 0) > 0 && (r = read(master, buf, sizeof buf)) > 0;) {
    screen->append(buf, static_cast<size_t>(r));
  }
}

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

}  // namespace

std::string Sjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8"); }

std::string Utf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932"); }

std::string MemoryTempBase() {
  struct statfs fs;
  if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::string();
}

bool RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  chmod(path.c_str(), 0700);
  int fd = open(path.c_str(), kFlags);
  if (fd < 0) return false;
  // Down to a directory without subdirectories, emptying each on the way;
  // then up one level, removing it, and down again from there.
  std::vector<std::string> names;  // the chain from `path` to `fd`
  bool failed = false;
  while (!failed) {
    std::string subdirectory = ClearFiles(fd, &failed);
    if (failed) break;
    if (!subdirectory.empty()) {
      fchmodat(fd, subdirectory.c_str(), 0700, 0);
      int child = openat(fd, subdirectory.c_str(), kFlags);
      if (child < 0) {
        failed = true;
        break;
      }
      close(fd);
      fd = child;
      names.push_back(subdirectory);
      continue;
    }
    if (names.empty()) break;
    int parent = openat(fd, "..", kFlags);
    close(fd);
    fd = parent;
    failed = fd < 0 || unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0;
    names.pop_back();
  }
  if (fd >= 0) close(fd);
  return !failed && rmdir(path.c_str()) == 0;
}

TempDir::TempDir(const std::string& base) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string root = !base.empty() ? base : tmpdir && *tmpdir ? tmpdir : "/tmp";
  std::string pattern = root + "/kotosagu-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  if (RemoveTree(path_)) return;
  // What is left (a mount, say) is for the tools to try.
  Run({"/bin/chmod", "-R", "u+rwx", path_});
  Run({"/bin/rm", "-rf", path_});
}

std::string TempDir::Write(const std::string& relative, std::string_view bytes) const {
  std::string full = path_ + "/" + relative;
  MakeParents(full);
  FILE* f = std::fopen(full.c_str(), "wb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot write " << full << ": " << std::strerror(errno);
    return full;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return full;
}

std::string TempDir::MakeDir(const std::string& relative) const {
  std::string full = path_ + "/" + relative;
  MakeParents(full + "/");
  return full;
}

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  int gone[2] = {-1, -1};
  if (options.stdout_reader_gone && pipe2(gone, O_CLOEXEC) == 0) close(gone[0]);

  ExecVector args(argv);
  std::vector<std::string> env_strings;
  if (options.inherit_env) {
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  }
  env_strings.insert(env_strings.end(), options.env.begin(), options.env.end());
  ExecVector env(std::move(env_strings));

  // Input that fits the pipe is there before the program starts, so that it
  // sees the same keys however fast it runs.
  size_t prefed = 0;
  if (options.stdin_data.size() <= 4096 && !options.stdin_data.empty()) {
    ssize_t w = write(in_pipe[1], options.stdin_data.data(), options.stdin_data.size());
    if (w > 0) prefed = static_cast<size_t>(w);
  }

  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe after fork from here to execve.
    if (options.close_stdin) {
      close(0);
    } else {
      dup2(in_pipe[0], 0);
    }
    if (gone[1] >= 0) {
      dup2(gone[1], 1);
    } else if (options.close_stdout) {
      close(1);
    } else if (!options.stdout_path.empty()) {
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ChildFail(options.stdout_path.c_str());
      if (fd != 1) {
        dup2(fd, 1);
        close(fd);
      }
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildFail("chdir");
    for (const auto& [resource, value] : options.limits) {
      rlimit limit;
      if (getrlimit(resource, &limit) != 0) ChildFail("getrlimit");
      limit.rlim_cur = std::min(static_cast<rlim_t>(value), limit.rlim_max);
      if (setrlimit(resource, &limit) != 0) ChildFail("setrlimit");
    }
    if (options.as_user &&
        (setgroups(0, nullptr) != 0 || setresgid(options.uid, options.uid, options.uid) != 0 ||
         setresuid(options.uid, options.uid, options.uid) != 0)) {
      ChildFail("cannot change user");
    }
    ResetSignals();
    execve(args[0], args.data(), env.data());
    ChildFail(args[0]);
  }
  if (gone[1] >= 0) close(gone[1]);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(errno);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  // A run that outlives the watchdog is killed, and the test fails. What it
  // started may hold its output open after it (Wine's own processes keep
  // the streams of the run that started them), so its output is read a few
  // seconds more, not until it ends: `watch` is false once those are over.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool killed = false;
  auto watch = [&]() {
    if (std::chrono::steady_clock::now() < deadline) return true;
    if (killed) return false;
    ADD_FAILURE() << argv[0] << " still ran after " << options.timeout_seconds << " s; killed";
    kill(pid, SIGKILL);
    killed = true;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    return true;
  };
  auto wait_ms = [&]() {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()) + 1);
  };

  // Feed standard input and drain both outputs together, so that no side
  // blocks on a full pipe.
  size_t fed = prefed;
  int in_fd = in_pipe[1];
  if (fed == options.stdin_data.size()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  while ((out_fd >= 0 || err_fd >= 0) && watch()) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    int ready = poll(fds, n, wait_ms());
    if (ready <= 0) {
      if (ready < 0 && errno != EINTR) break;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = write(fd, options.stdin_data.data() + fed, options.stdin_data.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        if (w < 0 || fed == options.stdin_data.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fd, buf, sizeof buf);
      if (r <= 0) {
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      } else if (fd == err_fd) {
        result.err.append(buf, static_cast<size_t>(r));
      } else {
        result.out.append(buf, static_cast<size_t>(r));
        if (options.on_output && !options.on_output(result.out)) {
          close(out_fd);
          out_fd = -1;
        }
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (done == 0) {
      watch();
      usleep(1000);
    }
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

PtyResult RunOnPty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& typed, int signal_number) {
  PtyResult result;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    if (master >= 0) close(master);
    return result;
  }
  std::string slave_name = ptsname(master);
  int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios before{};
  tcgetattr(slave, &before);
  if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) {
    ADD_FAILURE() << "cannot type: " << std::strerror(errno);
  }
  // The terminal echoes typed keys a little later, on its own time; wait for
  // the echo, so that the program cannot turn echo off before it comes.
  if (before.c_lflag & ECHO) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result.screen.size() < typed.size() && std::chrono::steady_clock::now() < deadline) {
      pollfd fd = {master, POLLIN, 0};
      char buf[4096];
      ssize_t r = poll(&fd, 1, 10) > 0 ? read(master, buf, sizeof buf) : 0;
      if (r > 0) result.screen.append(buf, static_cast<size_t>(r));
    }
  }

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
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  auto started = std::chrono::steady_clock::now();
  bool signalled = signal_number == 0;
  int status = 0;
  bool exited = false;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
      char buf[4096];
      ssize_t r = read(master, buf, sizeof buf);
      if (r > 0) result.screen.append(buf, static_cast<size_t>(r));
      if (!signalled && result.screen.size() > typed.size()) {
        kill(pid, signal_number);
        signalled = true;
      }
      continue;
    }
    if (exited) break;  // drained after the exit
    if (!signalled && result.screen.size() > typed.size()) {
      kill(pid, signal_number);
      signalled = true;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
      ADD_FAILURE() << "the program did not end; killed";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
    }
  }
  ReadUntilGroupEnds(master, pid, &result.screen);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  termios after{};
  tcgetattr(slave, &after);
  result.modes_kept = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
                      before.c_cc[VMIN] == after.c_cc[VMIN] &&
                      before.c_cc[VTIME] == after.c_cc[VTIME];
  close(slave);
  close(master);
  return result;
}

struct PtyJob::Modes {
  termios modes{};
};

PtyJob::PtyJob(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool foreground)
    : found_(std::make_unique<Modes>()) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return;
  }
  std::string slave_name = ptsname(master_);
  observer_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (observer_ < 0 || tcgetattr(observer_, &found_->modes) != 0) {
    ADD_FAILURE() << "cannot open " << slave_name << ": " << std::strerror(errno);
    return;
  }
  int statuses[2], commands[2];
  if (pipe2(statuses, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  ExecVector args(argv);
  ExecVector envp(env);

  leader_ = fork();
  if (leader_ == 0) {
    // The leader hands the terminal's foreground around from the
    // background, which needs SIGTTOU ignored.
    signal(SIGTTOU, SIG_IGN);
    setsid();
    int tty = open(slave_name.c_str(), O_RDWR | O_CLOEXEC);  // the controlling terminal
    if (tty < 0) _exit(126);
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (foreground) tcsetpgrp(tty, getpgrp());
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      ResetSignals();
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    setpgid(child, child);
    if (foreground) tcsetpgrp(tty, child);
    (void)!write(statuses[1], &child, sizeof child);
    for (;;) {
      int status;
      if (waitpid(child, &status, WUNTRACED) < 0) _exit(0);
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
  statuses_ = statuses[0];
  commands_ = commands[1];
  pollfd p = {statuses_, POLLIN, 0};
  if (leader_ < 0 || poll(&p, 1, 20000) <= 0 ||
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
  for (int fd : {master_, observer_, statuses_, commands_}) {
    if (fd >= 0) close(fd);
  }
}

void PtyJob::Type(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    ADD_FAILURE() << "cannot type: " << std::strerror(errno);
  }
}

bool PtyJob::ReadUntil(std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[65536];
    ssize_t r = read(master_, buf, sizeof buf);
    if (r > 0) screen_.append(buf, static_cast<size_t>(r));
  }
  return true;
}

int PtyJob::NextStatus(bool drain) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{statuses_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, drain ? 2 : 1, 10) <= 0) continue;
    char buf[65536];
    if (fds[1].revents & POLLIN) {
      ssize_t r = read(master_, buf, sizeof buf);
      if (r > 0) screen_.append(buf, static_cast<size_t>(r));
    }
    if (!(fds[0].revents & POLLIN)) continue;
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
  return -1;
}

void PtyJob::Continue(bool foreground) { (void)!write(commands_, foreground ? "f" : "b", 1); }

bool PtyJob::WaitForModes(bool keys) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(keys ? KeyModes() : ModesAsFound())) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
  return true;
}

bool PtyJob::ModesAsFound() const {
  termios now{};
  tcgetattr(observer_, &now);
  const termios& found = found_->modes;
  return now.c_lflag == found.c_lflag && now.c_iflag == found.c_iflag &&
         now.c_cc[VMIN] == found.c_cc[VMIN] && now.c_cc[VTIME] == found.c_cc[VTIME];
}

bool PtyJob::KeyModes() const {
  termios now{};
  return tcgetattr(observer_, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

namespace {

// Runs `program` once without arguments, its standard streams on /dev/null,
// and waits up to two minutes for it. The first run in a Wine prefix sets
// the prefix up and starts Wine's own processes, which keep the standard
// streams they were given for as long as they run: this run gives them
// nothing of a test's.
void StartOnce(const ProgramUnderTest& program) {
  ExecVector args(program.command);
  std::vector<std::string> env = {"LC_ALL=C"};
  env.insert(env.end(), program.env.begin(), program.env.end());
  ExecVector envp(std::move(env));
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    ResetSignals();
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    usleep(10000);
  }
}

ProgramUnderTest FindProgramUnderTest() {
  ProgramUnderTest program;
  const char* under_test = std::getenv("KOTOSAGU_UNDER_TEST");
  if (under_test == nullptr || *under_test == '\0' || std::strcmp(under_test, "posix") == 0) {
    program.command = {KOTOSAGU_BINARY};
    return program;
  }
  if (std::strcmp(under_test, "windows") != 0) {
    ADD_FAILURE() << "KOTOSAGU_UNDER_TEST is neither posix nor windows: " << under_test;
  }
  const char* exe = std::getenv("KOTOSAGU_EXE");
  const char* wine = std::getenv("WINE");
  if (exe == nullptr || *exe == '\0') ADD_FAILURE() << "KOTOSAGU_EXE names no program";
  program.windows = true;
  program.drive = 'Z';
  program.command = {wine != nullptr && *wine != '\0' ? wine : "/usr/lib/wine/wine64",
                     exe != nullptr ? exe : ""};
  program.env = {"WINEDEBUG=-all"};
  for (const char* name : {"WINEPREFIX", "HOME"}) {
    if (const char* value = std::getenv(name)) program.env.push_back(std::string(name) + "=" + value);
  }
  StartOnce(program);
  return program;
}

}  // namespace

const ProgramUnderTest& UnderTest() {
  static const ProgramUnderTest program = FindProgramUnderTest();
  return program;
}

std::vector<std::string> HostArgs(std::vector<std::string> args) {
  for (std::string& arg : args) {
    if (!UnderTest().windows || arg.size() < 2 || arg[1] != ':') continue;
    if (arg[0] == 'C') arg[0] = UnderTest().drive;
    if (arg[0] == 'c') arg[0] = static_cast<char>(std::tolower(UnderTest().drive));
  }
  return args;
}

std::string HostText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool line_start = i == 0 || text[i - 1] == '\n';
    if (line_start && text.substr(i, 2) == "C:") {
      out += UnderTest().drive;
      continue;
    }
    if (text[i] == '\n' && UnderTest().windows) out += '\r';
    out += text[i];
  }
  return out;
}

RunResult RunKotosagu(const std::vector<std::string>& args, RunOptions options) {
  const ProgramUnderTest& program = UnderTest();
  std::vector<std::string> argv = program.command;
  argv.insert(argv.end(), args.begin(), args.end());
  bool has_locale = false;
  for (const std::string& e : options.env) has_locale |= e.rfind("LC_ALL=", 0) == 0;
  if (!has_locale) options.env.insert(options.env.begin(), "LC_ALL=C");
  options.env.insert(options.env.end(), program.env.begin(), program.env.end());
  return Run(argv, options);
}

std::vector<std::string> KotosaguCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command = UnderTest().command;
  for (std::string& arg : HostArgs(args)) command.push_back(std::move(arg));
  return command;
}

std::vector<std::string> KotosaguEnvironment(const std::string& locale) {
  std::vector<std::string> env = {"LC_ALL=" + locale};
  env.insert(env.end(), UnderTest().env.begin(), UnderTest().env.end());
  return env;
}

std::string ScreenText(std::string_view screen) {
  if (!UnderTest().windows) return std::string(screen);
  std::string out;
  for (size_t i = 0; i < screen.size();) {
    std::string_view rest = screen.substr(i);
    if (rest.substr(0, 2) == "\x1B[") {
      // Parameters and intermediates, up to a final byte from @ to ~. A
      // move of the cursor forward passes over blanks.
      size_t end = 2;
      while (end < rest.size() && !(rest[end] >= 0x40 && rest[end] <= 0x7E)) ++end;
      if (end < rest.size() && rest[end] == 'C') {
        int count = std::atoi(std::string(rest.substr(2, end - 2)).c_str());
        out.append(static_cast<size_t>(std::max(count, 1)), ' ');
      }
      i += end + 1;
    } else if (rest.substr(0, 2) == "\x1B]") {
      // Up to BEL or ESC \.
      size_t bel = rest.find('\a'), st = rest.find("\x1B\\");
      i += bel < st ? bel + 1 : st == std::string_view::npos ? rest.size() : st + 2;
    } else if (rest.substr(0, 3) == "\r\r\n") {
      out += "\r\n";
      i += 3;
    } else {
      out += screen[i++];
    }
  }
  return out;
}

}  // namespace kotosagu::testing
