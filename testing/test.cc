#include "testing/test.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

extern char** environ;

namespace kotosagu::testing {
namespace {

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

void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

}  // namespace

std::string Sjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8"); }

std::string Utf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932"); }

std::string Escape(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kotosagu-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // rm copes with trees deeper than any path the host can name in one go,
  // and with folders a test left without permissions.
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
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.close_stdin) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  }
  int gone[2] = {-1, -1};
  if (options.stdout_reader_gone && pipe2(gone, O_CLOEXEC) == 0) {
    close(gone[0]);
    posix_spawn_file_actions_adddup2(&actions, gone[1], 1);
  } else if (options.close_stdout) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (!options.stdout_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  if (options.inherit_env) {
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  }
  env_strings.insert(env_strings.end(), options.env.begin(), options.env.end());
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);

  // Input that fits the pipe is there before the program starts, so that it
  // sees the same keys however fast it runs.
  size_t prefed = 0;
  if (options.stdin_data.size() <= 4096 && !options.stdin_data.empty()) {
    ssize_t w = write(in_pipe[1], options.stdin_data.data(), options.stdin_data.size());
    if (w > 0) prefed = static_cast<size_t>(w);
  }

  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (gone[1] >= 0) close(gone[1]);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  // Feed standard input and drain both outputs together, so that no side
  // blocks on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  size_t fed = prefed;
  int in_fd = in_pipe[1];
  if (fed == options.stdin_data.size()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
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
      if (r > 0) {
        (fd == out_fd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else {
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings = env;
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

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

RunResult RunKotosagu(const std::vector<std::string>& args, RunOptions options) {
  std::vector<std::string> argv = {KOTOSAGU_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  bool has_locale = false;
  for (const std::string& e : options.env) has_locale |= e.rfind("LC_ALL=", 0) == 0;
  if (!has_locale) options.env.insert(options.env.begin(), "LC_ALL=C");
  return Run(argv, options);
}

}  // namespace kotosagu::testing
