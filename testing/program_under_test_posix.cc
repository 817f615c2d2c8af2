#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "testing/program_under_test.h"
#include "testing/temp_dir.h"

namespace kotosagu::testing {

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
    if (const char* value = std::getenv(name))
      program.env.push_back(std::string(name) + "=" + value);
  }
  StartOnce(program);
  return program;
}

// A copy of the POSIX build in a folder of its own under the temporary
// folder, which every user may read and search: a run as another user may
// not reach the build folder (a clone in a home folder of mode 0700). The
// process that made it removes it when it ends; its forked children, which
// may end through exit() too, leave it.
class CopyForOtherUsers {
 public:
  CopyForOtherUsers() : owner_(getpid()), folder_(std::make_unique<TempDir>()) {
    std::ifstream in(KOTOSAGU_BINARY, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    path_ = folder_->Write("kotosagu", bytes);
    if (bytes.empty() || chmod(path_.c_str(), 0755) != 0 ||
        chmod(folder_->path().c_str(), 0755) != 0) {
      ADD_FAILURE() << "cannot copy " << KOTOSAGU_BINARY << " to " << path_;
    }
  }
  ~CopyForOtherUsers() {
    if (getpid() != owner_) (void)folder_.release();
  }
  CopyForOtherUsers(const CopyForOtherUsers&) = delete;
  CopyForOtherUsers& operator=(const CopyForOtherUsers&) = delete;

  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::unique_ptr<TempDir> folder_;
  std::string path_;
};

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
    // A path at the start of a line, or of a message's.
    bool path_start = line_start || (i >= 10 && text.substr(i - 10, 10) == "kotosagu: " &&
                                     (i == 10 || text[i - 11] == '\n'));
    if (path_start && text.substr(i, 2) == "C:") {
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
  if (options.as_user && !program.windows) {
    static const CopyForOtherUsers copy;
    argv[0] = copy.path();
  }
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

bool UnderShadowSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

}  // namespace kotosagu::testing
