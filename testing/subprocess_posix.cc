#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "testing/subprocess.h"

extern char** environ;

namespace kotosagu::testing {
namespace {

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

// A filter of system calls that refuses `calls` with EPERM and lets every
// other through, for a process of this host's architecture.
std::vector<sock_filter> RefusingFilter(const std::vector<long>& calls) {
  std::vector<sock_filter> filter;
#if defined(__x86_64__)
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
#endif
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (long call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filter;
}

}  // namespace

ExecVector::ExecVector(std::vector<std::string> strings) : strings_(std::move(strings)) {
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

void ResetSignals() {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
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
  // Made before the fork, which may allocate nothing after it.
  std::vector<sock_filter> filter = RefusingFilter(options.refused_calls);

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
    close_range(3, ~0u, 0);
    if (!options.refused_calls.empty()) {
      sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
        ChildFail("cannot filter system calls");
      }
    }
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

}  // namespace kotosagu::testing
